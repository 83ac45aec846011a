#include "view/CDeviceRecovery.h"

#include "midi/CMidiOut.h"
#include "midi/MidiNumbers.h"

namespace {

constexpr int kCheckIntervalMs = 100;

} // namespace

CDeviceRecovery::CDeviceRecovery(CMidiOut& midiOut, std::function<void()> sendState,
                                 QObject* parent)
    : QObject(parent), m_midiOut(midiOut), m_sendState(std::move(sendState)) {
    m_check.setInterval(kCheckIntervalMs);
    connect(&m_check, &QTimer::timeout, this, &CDeviceRecovery::Check);
    m_check.start();
}

void CDeviceRecovery::Check() {
    const int returns = m_midiOut.GetReturnCount();
    // Another device opened, or none is: what was away is no more, and returns count afresh.
    if (!m_midiOut.IsOpen() || m_midiOut.GetOpenings() != m_nOpening) {
        m_nOpening = m_midiOut.GetOpenings();
        m_nReturns = returns;
        m_bAway = false;
        return;
    }
    if (returns > m_nReturns) {
        m_nReturns = returns;
        m_bAway = false;
        // A device that kept its sound (the synthesizer) ends the notes held when it went;
        // their keys' releases later send note-offs that end nothing.
        for (int channel = 0; channel < 16; ++channel) {
            m_midiOut.SendShortMsg(static_cast<uint32_t>(MidiNumbers::kControlChange + channel) |
                                   static_cast<uint32_t>(MidiNumbers::kAllNotesOff) << 8);
        }
        m_sendState();
        emit statusChanged(QString::fromStdString(m_midiOut.ReturnNotice()));
    }
    if (m_midiOut.IsAway()) {
        const QString notice = QString::fromStdString(m_midiOut.AwayNotice());
        if (!m_bAway || notice != m_strAway) {
            m_bAway = true;
            m_strAway = notice;
            emit statusChanged(notice);
        }
    } else if (m_bAway) {
        // Seen away once more just after its return was counted: the notice goes again.
        m_bAway = false;
        emit statusChanged(QString::fromStdString(m_midiOut.ReturnNotice()));
    }
}

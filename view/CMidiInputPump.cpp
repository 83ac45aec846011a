#include "view/CMidiInputPump.h"

#include "midi/CMidiIn.h"
#include "view/CMidiInputPath.h"

#include <cstdint>
#include <unistd.h>
#include <utility>

namespace {

// How often the systems' word on ports that came is read where it does not wake (ALSA), a
// stopped JACK server asked for, and a port without a wake descriptor read.
constexpr int kCheckIntervalMs = 1000;
// How long the word that a lost port is back stays in the status bar.
constexpr int kReturnNoticeMs = 4000;

} // namespace

CMidiInputPump::CMidiInputPump(CMidiIn& midiIn, CMidiInputPath& path, int wakeDescriptor,
                               QObject* parent)
    : QObject(parent), m_midiIn(midiIn), m_path(path), m_wakeDescriptor(wakeDescriptor) {
    if (m_wakeDescriptor >= 0) {
        m_pNotifier = std::make_unique<QSocketNotifier>(static_cast<qintptr>(m_wakeDescriptor),
                                                        QSocketNotifier::Read);
        connect(m_pNotifier.get(), &QSocketNotifier::activated, this, &CMidiInputPump::OnWake);
    }
    m_check.setInterval(kCheckIntervalMs);
    connect(&m_check, &QTimer::timeout, this, &CMidiInputPump::OnWake);
    m_returnNotice.setSingleShot(true);
    m_returnNotice.setInterval(kReturnNoticeMs);
    connect(&m_returnNotice, &QTimer::timeout, this, [this] {
        if (m_midiIn.IsOpen() && m_strStatus == ReturnText()) {
            SetStatus(QString());
        }
    });
}

bool CMidiInputPump::Open(const std::string& name) {
    m_wanted = name;
    m_bListedButShut = false;
    m_bLost = false;
    // Closed before the input opens: see Reopen.
    m_midiIn.Watch(false);
    const bool opened = m_midiIn.Open(name);
    m_midiIn.Watch(!opened && !name.empty());
    SetStatus(opened ? QString()
                     : QStringLiteral("MIDI入力「%1」を開けません。接続されるのを待っています。")
                           .arg(QString::fromStdString(name)));
    if (name.empty()) {
        m_check.stop();
    } else {
        m_check.start();
    }
    return opened;
}

std::vector<std::string> CMidiInputPump::ListDevices() {
    return m_midiIn.ListDevices();
}

bool CMidiInputPump::IsOpen() const {
    return m_midiIn.IsOpen();
}

void CMidiInputPump::Close() {
    m_wanted.clear();
    m_bListedButShut = false;
    m_bLost = false;
    m_check.stop();
    m_midiIn.Watch(false);
    m_midiIn.Close();
    SetStatus(QString());
}

void CMidiInputPump::Drain() {
    if (m_wakeDescriptor >= 0) {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t drained = ::read(m_wakeDescriptor, &count, sizeof count);
    }
    MidiInputMessage message;
    while (m_midiIn.Read(message)) {
        m_path.OnMessage(message);
    }
    // Told once: while messages keep being lost, the text stays as it is.
    if (m_midiIn.TakeDropped()) {
        SetStatus(
            QStringLiteral("MIDI入力「%1」の受信が追いつかず、メッセージの一部が失われました。")
                .arg(QString::fromStdString(m_midiIn.GetOpenName())));
    }
}

void CMidiInputPump::OnWake() {
    Drain();
    if (m_midiIn.IsLost()) {
        const QString name = QString::fromStdString(m_midiIn.GetOpenName());
        m_midiIn.Close();
        m_bLost = true;
        SetStatus(
            QStringLiteral("MIDI入力「%1」が切断されました。再接続を待っています。").arg(name));
        m_midiIn.Watch(true);
    }
    if (!m_midiIn.IsOpen() && !m_wanted.empty()) {
        Reopen();
    }
}

void CMidiInputPump::Reopen() {
    // Looked for only when the systems tell that ports came, and in the list first: an open
    // makes a client of the system. A port listed that would not open (JACK connects no port
    // of a program that has not finished starting) is tried again at the next check.
    if (!m_midiIn.TakePortsChanged() && !std::exchange(m_bListedButShut, false)) {
        return;
    }
    for (const std::string& name : m_midiIn.ListDevices()) {
        if (name == m_wanted) {
            // The watch closes before the input opens. libjack shares one table of wake-ups
            // among a process's clients: a watch told late (on a busy machine) that another
            // program's client went, and closed just after the input had taken that client's
            // number, dropped the input's entry, and the input never ran again.
            m_midiIn.Watch(false);
            if (m_midiIn.Open(name)) {
                // A port that was lost is told back for a moment; one that was missing from the
                // start simply plays.
                if (std::exchange(m_bLost, false)) {
                    SetStatus(ReturnText());
                    m_returnNotice.start();
                } else {
                    SetStatus(QString());
                }
            } else {
                m_midiIn.Watch(true);
                m_bListedButShut = true;
            }
            return;
        }
    }
}

QString CMidiInputPump::ReturnText() const {
    return QStringLiteral("MIDI入力「%1」に再接続しました。").arg(QString::fromStdString(m_wanted));
}

void CMidiInputPump::SetStatus(const QString& text) {
    if (text != m_strStatus) {
        m_strStatus = text;
        emit statusChanged(text);
    }
}

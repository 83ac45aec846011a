/*
 * Polls a SoundFont change on a timer that starts with a loading and stops once none runs, and
 * passes the reports on as signals.
 */
#include "view/CSoundFontStatus.h"

namespace {

// Often enough for the progress to move smoothly, rarely enough to cost nothing.
constexpr int kPollMilliseconds = 50;

} // namespace

CSoundFontStatus::CSoundFontStatus(CSettings& settings, CMidiOut& midiOut, QObject* parent)
    : QObject(parent), m_change(settings, midiOut) {
    m_poll.setInterval(kPollMilliseconds);
    connect(&m_poll, &QTimer::timeout, this, &CSoundFontStatus::OnPoll);
    m_change.SetStartListener([this] { m_poll.start(); });
}

void CSoundFontStatus::OnPoll() {
    const CSoundFontChange::Report report = m_change.Poll();
    // Asked after Poll, which may have started the next loading; that one needs the timer to go
    // on.
    if (!m_change.IsLoading()) {
        m_poll.stop();
    }
    if (report.kind != CSoundFontChange::Report::Kind::kNone) {
        emit statusChanged(QString::fromStdString(report.text));
    }
    if (report.kind == CSoundFontChange::Report::Kind::kFailed) {
        emit settingsChanged();
    }
}

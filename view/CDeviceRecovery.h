#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class CMidiOut;

/// Watches the open output for its server or target going and coming back: tells both in the
/// status bar, and on a return ends what sounded before and has the device's whole state sent
/// again, since the device that came back knows nothing of it.
class CDeviceRecovery : public QObject {
    Q_OBJECT

public:
    /// `sendState` sends the start-up state and every channel's state, as the opening does.
    CDeviceRecovery(CMidiOut& midiOut, std::function<void()> sendState, QObject* parent = nullptr);

    /// Looks at the output now; the timer does so ten times a second.
    void Check();
    /// The away notice while the output is away, else "".
    QString AwayText() const { return m_bAway ? m_strAway : QString(); }

signals:
    void statusChanged(const QString& text);

private:
    CMidiOut& m_midiOut;
    std::function<void()> m_sendState;
    QTimer m_check;
    bool m_bAway = false;
    QString m_strAway;
    int m_nReturns = 0;
    // The opening of CMidiOut whose returns m_nReturns counts.
    int m_nOpening = -1;
};

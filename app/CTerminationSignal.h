#pragma once

#include <QObject>

class QSocketNotifier;

/// Ends the program as closing its window does when the system asks it to: SIGTERM (a session
/// ending, `kill`), SIGINT (Ctrl+C in a terminal) or SIGHUP (the terminal closed). The windows
/// close, so the loops return and the ports are closed: nothing is left sounding on a
/// synthesizer, and JACK's server is left as by any client that closes.
class CTerminationSignal : public QObject {
    Q_OBJECT
public:
    explicit CTerminationSignal(QObject* parent = nullptr);
    ~CTerminationSignal() override;
    CTerminationSignal(const CTerminationSignal&) = delete;
    CTerminationSignal& operator=(const CTerminationSignal&) = delete;

private:
    static void OnSignal(int signal);
    void OnSignalled();

    QSocketNotifier* m_pNotifier = nullptr;
};

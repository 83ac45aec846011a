#include "app/CTerminationSignal.h"

#include <QApplication>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <csignal>

namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

// A signal handler may only write to a descriptor; the event loop reads the other end.
int g_signalSockets[2] = {-1, -1};

} // namespace

CTerminationSignal::CTerminationSignal(QObject* parent) : QObject(parent) {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalSockets) != 0) {
        return;
    }
    m_pNotifier = new QSocketNotifier(g_signalSockets[1], QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, &CTerminationSignal::OnSignalled);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals) {
        sigaction(signal, &action, nullptr);
    }
}

CTerminationSignal::~CTerminationSignal() {
    if (m_pNotifier == nullptr) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals) {
        sigaction(signal, &action, nullptr);
    }
    close(g_signalSockets[0]);
    close(g_signalSockets[1]);
    g_signalSockets[0] = g_signalSockets[1] = -1;
}

void CTerminationSignal::OnSignal(int /*signal*/) {
    const char byte = 1;
    // Nothing can be done here about a full socket: a byte is already waiting then.
    [[maybe_unused]] const ssize_t written = write(g_signalSockets[0], &byte, sizeof byte);
}

void CTerminationSignal::OnSignalled() {
    char byte = 0;
    [[maybe_unused]] const ssize_t read = ::read(g_signalSockets[1], &byte, sizeof byte);
    // Dialogs close as if cancelled; the main window closes as by its close box.
    QApplication::closeAllWindows();
}

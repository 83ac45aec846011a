#pragma once

// What the backend suites share: waiting for a condition, and helper programs (jackd above all)
// run as children.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <signal.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace BackendTest {

inline bool WaitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A helper program with its output in a file; stopped by its id when the object goes, and by
// the kernel should this test die first. A JACK server killed outright keeps its slot in JACK's
// registry of eight servers for good, so it is always asked to stop and given time to.
class CChildProcess {
public:
    CChildProcess(std::vector<std::string> argv, const std::filesystem::path& output) {
        m_pid = fork();
        if (m_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, STDOUT_FILENO);
            dup2(fd, STDERR_FILENO);
            std::vector<char*> args;
            for (std::string& arg : argv) {
                args.push_back(arg.data());
            }
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
    }
    ~CChildProcess() { Stop(); }
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    void Stop(int signal = SIGTERM) {
        if (m_pid <= 0) {
            return;
        }
        kill(m_pid, signal);
        int status = 0;
        if (!WaitFor([&] { return waitpid(m_pid, &status, WNOHANG) != 0; },
                     std::chrono::seconds(15))) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
        }
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
};

// A JACK server of the running test's own, named after it (so suites may run side by side),
// with the dummy driver at 48 kHz and 256 frames, and a fresh folder named after the test for
// the server's log and the test's files. JACK_DEFAULT_SERVER names it while it lives.
class CTestJackServer {
public:
    CTestJackServer() {
        std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
        // A parameterised test's name holds a slash.
        std::replace(test.begin(), test.end(), '/', '-');
        m_strName = "dulcora-" + std::to_string(getpid()) + "-" + test;
        setenv("JACK_DEFAULT_SERVER", m_strName.c_str(), 1);
        m_folder = std::filesystem::current_path() / test;
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        Start(256);
    }
    ~CTestJackServer() {
        m_server.reset();
        unsetenv("JACK_DEFAULT_SERVER");
    }
    CTestJackServer(const CTestJackServer&) = delete;
    CTestJackServer& operator=(const CTestJackServer&) = delete;

    /// Stops the server now, as a user who quits it, or with SIGKILL as a crash.
    void Stop(int signal = SIGTERM) { m_server->Stop(signal); }
    /// Starts the server again under its name, with `period` frames.
    void Start(int period) {
        m_server.reset();
        m_server.emplace(std::vector<std::string>{"/usr/bin/jackd", "-n", m_strName,
                                                  "--no-realtime", "-d", "dummy", "-r", "48000",
                                                  "-p", std::to_string(period)},
                         m_folder / ("jackd-" + std::to_string(++m_nStarts) + ".log"));
    }
    const std::filesystem::path& Folder() const { return m_folder; }

private:
    std::string m_strName;
    std::filesystem::path m_folder;
    std::optional<CChildProcess> m_server;
    int m_nStarts = 0;
};

} // namespace BackendTest

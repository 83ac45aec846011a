#include "midi/CFluidSynthPort.h"
#include "midi/CJackMidiPort.h"
#include "midi/CMidiIn.h"
#include "midi/CSystemMidiInput.h"
#include "midi/IMidiInput.h"
#include "midi/JackServer.h"
#include "tests/backend/BackendTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <signal.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using BackendTest::CChildProcess;
using BackendTest::CTestJackServer;
using BackendTest::WaitFor;

// The other programs on the server, each a process of its own: "synth:input" takes the output,
// "keys:out" plays a note every quarter of a second into the input.
class CPrograms {
public:
    explicit CPrograms(const std::filesystem::path& folder)
        : m_monitorOutput(folder / ("synth-" + std::to_string(++s_nStarts) + ".txt")) {
        m_monitor.emplace(
            std::vector<std::string>{DULCORA_BINARY_DIR "/tests/dulcora_jack_monitor", "synth"},
            m_monitorOutput);
        m_keys.emplace(
            std::vector<std::string>{"/usr/bin/jack_midiseq", "keys", "12000", "0", "60", "6000"},
            folder / ("keys-" + std::to_string(s_nStarts) + ".txt"));
    }

    ~CPrograms() {
        // jack_midiseq does not leave on SIGTERM.
        m_keys->Stop(SIGKILL);
    }
    CPrograms(const CPrograms&) = delete;
    CPrograms& operator=(const CPrograms&) = delete;

    bool WaitReady() {
        return WaitFor([&] { return Lines() >= 1; }) && WaitFor([] {
                   const std::vector<std::string> ports = ListJackMidiPorts(JackPortIsOutput);
                   return std::find(ports.begin(), ports.end(), "keys:out") != ports.end();
               });
    }
    // Lines the monitor printed: "ready", then one for each event.
    std::size_t Lines() {
        std::ifstream file(m_monitorOutput);
        std::size_t lines = 0;
        for (std::string line; std::getline(file, line);) {
            ++lines;
        }
        return lines;
    }

private:
    static inline int s_nStarts = 0;
    std::filesystem::path m_monitorOutput;
    std::optional<CChildProcess> m_monitor;
    std::optional<CChildProcess> m_keys;
};

// Dulcora's output, its MIDI input with the watch that looks for the source again, and the
// built-in synthesizer on JACK, all in one process through the server's restarts. libjack frees
// every client of the process still open on a stopped server as soon as any client opens, and
// closing one of those afterwards crashed: each of them closed its own dead client late (the
// input at once, the synthesizer once it heard no cycle for a while) while the output opened
// new ones every 250 ms.
TEST(JackClientsRestart, OutputInputAndSynthesizerEachComeBackAfterAKillAndAStop) {
    CTestJackServer server;
    ASSERT_TRUE(WaitFor(IsJackServerRunning)) << "jackd did not start";
    auto programs = std::make_unique<CPrograms>(server.Folder());
    ASSERT_TRUE(programs->WaitReady());

    auto port = CJackMidiPort::Open("synth:input");
    ASSERT_NE(port, nullptr);
    const std::array<const char*, 1> drivers = {"jack"};
    auto synth = CFluidSynthPort::Open(drivers, true);
    ASSERT_NE(synth, nullptr);
    ASSERT_EQ(synth->GetAudioDriver(), "jack");
    CSystemMidiInput inputs;
    CMidiIn input(inputs);
    ASSERT_TRUE(input.Open("keys:out"));

    struct Restart {
        int signal;
        int period;
    };
    const Restart restarts[] = {{SIGKILL, 256}, {SIGTERM, 512}};
    int returns = 0;
    for (const Restart& restart : restarts) {
        SCOPED_TRACE("signal " + std::to_string(restart.signal));
        server.Stop(restart.signal);
        // As the user interface does: the lost input closes and its source is watched for.
        ASSERT_TRUE(WaitFor([&] { return input.IsLost(); }, 10s));
        input.Close();
        input.Watch(true);
        ASSERT_TRUE(WaitFor([&] { return port->GetState() == IMidiPort::State::kAway; }, 10s));
        ASSERT_TRUE(WaitFor([&] { return synth->GetState() == IMidiPort::State::kAway; }, 10s));
        // The output's and the synthesizer's retries, and the watch's, meet the stopped server.
        std::this_thread::sleep_for(1s);
        programs.reset();

        server.Start(restart.period);
        ASSERT_TRUE(WaitFor(IsJackServerRunning, 10s)) << "jackd did not start again";
        programs = std::make_unique<CPrograms>(server.Folder());
        ASSERT_TRUE(programs->WaitReady());
        ++returns;

        EXPECT_TRUE(WaitFor([&] { return port->GetReturnCount() == returns; }, 10s));
        EXPECT_TRUE(WaitFor([&] { return synth->GetReturnCount() == returns; }, 10s));
        EXPECT_TRUE(WaitFor([&] { return input.Open("keys:out"); }, 10s))
            << "the input did not reconnect";
        input.Watch(false);

        // Each plays and hears on the new server.
        const std::size_t before = programs->Lines();
        port->SendShortMsg(0x643C90);
        EXPECT_TRUE(WaitFor([&] { return programs->Lines() > before; }));
        MidiInputMessage message;
        EXPECT_TRUE(WaitFor([&] { return input.Read(message); }));
        EXPECT_EQ(synth->GetState(), IMidiPort::State::kOpen);
    }
    input.Close();
    synth.reset();
    port.reset();
}

} // namespace

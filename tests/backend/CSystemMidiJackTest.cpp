/*
 * Drives the MIDI output code against a real jackd and judges it from outside, through
 * jack_midi_dump, jack_lsp and a probe client. The JackServer fixture starts the server, and
 * StartMonitor adds a dump process whose output file ReadDump turns back into messages. The
 * monitor has to be up before a test looks for its port, since IndexOf searches the ports that
 * CSystemMidi lists. The last test uses no fixture and names a server that does not exist.
 */
#include "midi/CFluidSynthPort.h"
#include "midi/CJackMidiPort.h"
#include "midi/CMidiOut.h"
#include "midi/CRtMidiPort.h"
#include "midi/CSystemMidi.h"
#include "midi/JackServer.h"
#include "tests/backend/BackendTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using BackendTest::CChildProcess;
using BackendTest::CTestJackServer;
using BackendTest::WaitFor;
using Bytes = std::vector<int>;

constexpr const char* kMonitorPort = "midi-monitor:input";

std::string Output(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
        std::array<char, 256> buffer{};
        while (fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) {
            text += buffer.data();
        }
        pclose(pipe);
    }
    return text;
}

// jack_midi_dump prints one message a line, its frame in the cycle and its bytes in
// hexadecimal first: "   0: 90 3c 64 note on  (channel  0): pitch  60, velocity 100".
std::vector<Bytes> ReadDump(const std::filesystem::path& path) {
    std::vector<Bytes> messages;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        Bytes bytes;
        words >> word;
        // The frame mark has been read and is overwritten here. In the sample line above the
        // function, 90, 3c and 64 are taken and the four letters of "note" end the loop. The casts
        // are needed because isxdigit must not get a negative char.
        while (words >> word && word.size() == 2 &&
               std::isxdigit(static_cast<unsigned char>(word[0])) &&
               std::isxdigit(static_cast<unsigned char>(word[1]))) {
            bytes.push_back(std::stoi(word, nullptr, 16));
        }
        if (!bytes.empty()) {
            messages.push_back(bytes);
        }
    }
    return messages;
}

// Whether a client of that name is on the server, ports or not (jack_lsp shows only ports).
bool HasClient(const std::string& name) {
    const CJackClient probe = CJackClient::Open("test probe");
    // JACK allocates the uuid string, so it goes back through jack_free. A probe that cannot
    // connect counts as not found.
    char* uuid = probe ? jack_get_uuid_for_client_name(probe.get(), name.c_str()) : nullptr;
    const bool found = uuid != nullptr;
    jack_free(uuid);
    return found;
}

// Gives the zero-based place of the first port of that name, or -1. CSystemMidi::Open takes this
// index as it is, while CMidiOut::Open is given index + 1.
int IndexOf(IMidiSystem& system, const std::string& name) {
    for (int i = 0; i < system.GetPortCount(); ++i) {
        if (system.GetPortName(i) == name) {
            return i;
        }
    }
    return -1;
}

// Every test runs its own server under its own name, so tests run side by side.
class JackServer : public testing::Test {
protected:
    // Waits for the server because its process starts before it can take clients. A failed ASSERT
    // here makes GoogleTest skip the test body but still run TearDown.
    void SetUp() override {
        m_pServer = std::make_unique<CTestJackServer>();
        m_folder = m_pServer->Folder();
        ASSERT_TRUE(WaitFor(IsJackServerRunning)) << "jackd did not start";
    }

    // The server goes first: a client killed under a running server delays its exit by seconds.
    void TearDown() override {
        m_pServer.reset();
        m_pMonitor.reset();
    }

    // stdbuf -oL makes the dump write each line at once; output into a file would otherwise sit in
    // a block buffer and WaitForMessages would not see it. The wait ends when the input port is
    // listed, so a port lookup after this call can find it.
    void StartMonitor() {
        m_pMonitor = std::make_unique<CChildProcess>(
            std::vector<std::string>{"/usr/bin/stdbuf", "-oL", "/usr/bin/jack_midi_dump"},
            DumpPath());
        ASSERT_TRUE(WaitFor([] {
            const auto ports = ListJackMidiPorts(JackPortIsInput);
            return std::find(ports.begin(), ports.end(), kMonitorPort) != ports.end();
        })) << "jack_midi_dump did not register its input";
    }

    std::filesystem::path DumpPath() const { return m_folder / "dump.txt"; }

    // The count is a lower bound: whatever the file holds after the wait is returned, so missing
    // or surplus messages show up in the caller's comparison instead of here.
    std::vector<Bytes> WaitForMessages(std::size_t count) const {
        WaitFor([&] { return ReadDump(DumpPath()).size() >= count; });
        return ReadDump(DumpPath());
    }

    std::filesystem::path m_folder;
    std::unique_ptr<CTestJackServer> m_pServer;
    std::unique_ptr<CChildProcess> m_pMonitor;
};

} // namespace

TEST_F(JackServer, EveryMessageReachesTheMonitorByteForByteAndCloseRemovesThePort) {
    StartMonitor();
    CSystemMidi system;
    const int index = IndexOf(system, kMonitorPort);
    ASSERT_GE(index, 0);
    CMidiOut out(system);
    ASSERT_TRUE(out.Open(index + 1));
    EXPECT_NE(Output("jack_lsp").find("Dulcora:"), std::string::npos);

    // A program change makes three messages: bank high, bank low, program. Channel and program
    // count from 1, so (16, 128, 127, 127) becomes BF 00 7F, BF 20 7F, CF 7F. Program 129 is out
    // of range and must send nothing.
    out.SendProgram(1, 1, 0, 0);
    out.SendProgram(16, 128, 127, 127);
    out.SendProgram(1, 129, 0, 0);
    out.NoteOn(1, 60, 100);
    out.NoteOff(1, 60);
    out.SendVolume(10, 100);
    out.SendPan(1, 64);
    out.SendReverb(1, 40);
    out.SendChorus(1, 0);
    // The bend is split into 7-bit halves, low one first: 8192 gives 00 40, and 1000 = 7 * 128 +
    // 104 gives 68 07. The largest value is 16383; 16384 must add no message, and neither must
    // channel 17 below.
    out.SendPitchBend(1, 8192);
    out.SendPitchBend(1, 1000);
    out.SendPitchBend(16, 16383);
    out.SendPitchBend(1, 16384);
    out.ChannelSoundOff(1);
    out.ChannelSoundOff(17);
    out.AllSoundOff();
    out.Close();

    std::vector<Bytes> expected = {
        {0xB0, 0x00, 0x00}, {0xB0, 0x20, 0x00}, {0xC0, 0x00},       {0xBF, 0x00, 0x7F},
        {0xBF, 0x20, 0x7F}, {0xCF, 0x7F},       {0x90, 0x3C, 0x64}, {0x80, 0x3C, 0x00},
        {0xB9, 0x07, 0x64}, {0xB0, 0x0A, 0x40}, {0xB0, 0x5B, 0x28}, {0xB0, 0x5D, 0x00},
        {0xE0, 0x00, 0x40}, {0xE0, 0x68, 0x07}, {0xEF, 0x7F, 0x7F}, {0xB0, 0x78, 0x00},
    };
    // These sixteen come from AllSoundOff. With the sixteen messages above and the thirty-two of
    // Close, the dump must hold 64.
    for (int channel = 0; channel < 16; ++channel) {
        expected.push_back({0xB0 + channel, 0x78, 0x00});
    }
    // Closing resets the port: all notes off and all sound off on every channel.
    for (int channel = 0; channel < 16; ++channel) {
        expected.push_back({0xB0 + channel, 0x7B, 0x00});
        expected.push_back({0xB0 + channel, 0x78, 0x00});
    }
    EXPECT_EQ(WaitForMessages(expected.size()), expected);
    EXPECT_EQ(Output("jack_lsp").find("Dulcora:"), std::string::npos);
}

// The client that listed the ports is the one the chosen JACK port appears on; when the first
// opening is another, or none, it leaves the server without the system going.
TEST_F(JackServer, TheListingClientCarriesTheFirstJackPortAndLeavesOtherwise) {
    StartMonitor();
    {
        CSystemMidi system;
        EXPECT_TRUE(HasClient(CJackMidiPort::kClientName));
        auto port = system.Open(IndexOf(system, kMonitorPort));
        ASSERT_NE(port, nullptr);
        const std::string ports = Output("jack_lsp");
        EXPECT_NE(ports.find("Dulcora:MIDI Out\n"), std::string::npos) << ports;
        // JACK would add -01 to the name of a second client called Dulcora, so its absence shows
        // that the port was opened on the listing client.
        EXPECT_FALSE(HasClient("Dulcora-01"));
    }
    const std::array<std::function<void(CSystemMidi&)>, 3> firstOpenings = {
        [](CSystemMidi& system) { EXPECT_NE(system.Open(IMidiSystem::kMapper), nullptr); },
        [](CSystemMidi& system) { EXPECT_EQ(system.Open(system.GetPortCount()), nullptr); },
        [](CSystemMidi& system) { system.ReleaseListingClient(); },
    };
    for (const auto& open : firstOpenings) {
        // The client of the round before must be gone first, or the check after open could see
        // that one instead of this system's.
        ASSERT_TRUE(WaitFor([] { return !HasClient(CJackMidiPort::kClientName); }));
        CSystemMidi system;
        open(system);
        EXPECT_TRUE(WaitFor([] { return !HasClient(CJackMidiPort::kClientName); }));
        // A JACK port chosen later gets a client of its own.
        auto port = system.Open(IndexOf(system, kMonitorPort));
        ASSERT_NE(port, nullptr);
        EXPECT_TRUE(HasClient(CJackMidiPort::kClientName));
    }
}

TEST_F(JackServer, AClientKnowsWhenItsServerHasGone) {
    const CJackClient client = CJackClient::Open("test client");
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(IsJackClientConnected(client.get()));
    m_pServer->Stop();
    EXPECT_FALSE(IsJackClientConnected(client.get()));
}

TEST_F(JackServer, APortWhoseServerStoppedAfterListingFailsToOpen) {
    StartMonitor();
    CSystemMidi system;
    const int index = IndexOf(system, kMonitorPort);
    ASSERT_GE(index, 0);
    m_pServer->Stop();
    CMidiOut out(system);
    EXPECT_FALSE(out.Open(index + 1));
    EXPECT_EQ(out.GetStatus(), CMidiOut::kStatusOpenFailed);
    EXPECT_FALSE(out.IsOpen());
}

TEST_F(JackServer, TheSynthesizerPlaysIntoTheServerAndLeavesWithItsPorts) {
    const std::array<const char*, 1> jackOnly = {"jack"};
    auto synth = CFluidSynthPort::Open(jackOnly);
    ASSERT_NE(synth, nullptr);
    EXPECT_EQ(synth->GetAudioDriver(), "jack");
    const std::string connections = Output("jack_lsp -c");
    EXPECT_NE(connections.find("Dulcora Synth:"), std::string::npos) << connections;
    // jack_lsp -c indents the connections of a port by three spaces, so this matches a link to the
    // playback port and not the port's own line.
    EXPECT_NE(connections.find("   system:playback_1"), std::string::npos) << connections;
    synth.reset();
    EXPECT_EQ(Output("jack_lsp").find("Dulcora Synth:"), std::string::npos);
}

TEST(WithoutJackServer, NothingIsListedOrStartedAndNothingCrashes) {
    const std::string name = "dulcora-absent-" + std::to_string(getpid());
    setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    EXPECT_TRUE(ListJackMidiPorts(JackPortIsInput).empty());
    EXPECT_EQ(CJackMidiPort::Open(kMonitorPort), nullptr);

    CSystemMidi system;
    EXPECT_EQ(system.GetPortCount(), static_cast<int>(CRtMidiPort::ListAlsaPorts().size()));
    EXPECT_EQ(system.Open(system.GetPortCount()), nullptr);
    EXPECT_EQ(system.Open(-2), nullptr);

    const std::array<const char*, 1> jackOnly = {"jack"};
    EXPECT_EQ(CFluidSynthPort::Open(jackOnly), nullptr);
    // Asked last, to show that none of the calls above started a server. The checks are EXPECTs,
    // so a failure still reaches unsetenv and later tests do not inherit the name.
    EXPECT_FALSE(IsJackServerRunning());
    unsetenv("JACK_DEFAULT_SERVER");
}

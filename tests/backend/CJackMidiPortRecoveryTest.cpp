#include "midi/CJackMidiPort.h"
#include "midi/JackServer.h"
#include "tests/backend/BackendTestSupport.h"

#include <jack/jack.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <signal.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using BackendTest::CTestJackServer;
using BackendTest::WaitFor;

// Another program's input "<name>:input", the end-to-end tests' monitor run as a program of its
// own: a client of this process still open when its server went would be freed by libjack as the
// port opens its next client, and closing it then crashes.
class CSynth {
public:
    CSynth(const std::string& name, const std::filesystem::path& folder)
        : m_output(folder / (name + "-" + std::to_string(++s_nStarts) + ".txt")),
          m_process(
              std::vector<std::string>{DULCORA_BINARY_DIR "/tests/dulcora_jack_monitor", name},
              m_output) {}

    bool WaitReady() {
        return WaitFor([&] { return Lines().size() >= 1; });
    }
    // The note numbers of what arrived.
    std::vector<int> Notes() {
        std::vector<int> notes;
        for (const std::string& line : Lines()) {
            std::istringstream fields(line);
            unsigned long long time = 0;
            unsigned status = 0;
            unsigned note = 0;
            if (fields >> time >> std::hex >> status >> note) {
                notes.push_back(static_cast<int>(note));
            }
        }
        return notes;
    }

private:
    std::vector<std::string> Lines() {
        std::ifstream file(m_output);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    static inline int s_nStarts = 0;
    std::filesystem::path m_output;
    BackendTest::CChildProcess m_process;
};

uint32_t Note(int note) {
    return static_cast<uint32_t>(0x90 | note << 8 | 100 << 16);
}

constexpr const char* kOwnPort = "Dulcora:MIDI Out";

// What a user has while the server or the target is away: the port drops what is sent, so that
// nothing piles up, and none of it arrives after the return.
void SendWhileAway(CJackMidiPort& port) {
    for (int i = 0; i < 20'000; ++i) {
        port.SendShortMsg(Note(1));
        port.SendShortMsgAt(Note(2), 0);
    }
}

class JackMidiPortRecovery : public testing::Test {
protected:
    void SetUp() override {
        m_pServer = std::make_unique<CTestJackServer>();
        ASSERT_TRUE(WaitFor(IsJackServerRunning)) << "jackd did not start";
        OpenSynths();
        m_pPort = CJackMidiPort::Open("synth:input");
        ASSERT_NE(m_pPort, nullptr);
    }

    void TearDown() override {
        m_pPort.reset();
        m_pSynth.reset();
        m_pOther.reset();
        m_pServer.reset();
    }

    void OpenSynths() {
        m_pSynth = std::make_unique<CSynth>("synth", m_pServer->Folder());
        m_pOther = std::make_unique<CSynth>("other", m_pServer->Folder());
        ASSERT_TRUE(m_pSynth->WaitReady() && m_pOther->WaitReady());
    }

    // Asked through a client that closes at once, while the server runs.
    static bool IsConnectedTo(const char* target) {
        const CJackClient probe = CJackClient::Open("probe");
        jack_port_t* own = probe != nullptr ? jack_port_by_name(probe.get(), kOwnPort) : nullptr;
        return own != nullptr && jack_port_connected_to(own, target) != 0;
    }
    // Another program connects the two, as the user does with jack_connect or qjackctl.
    static void Connect(const char* target, const char* command = "jack_connect") {
        ASSERT_EQ(std::system((std::string(command) + " '" + kOwnPort + "' " + target).c_str()), 0);
    }

    // A note sent now reaches both programs, and nothing else does.
    void CheckPlaysToBoth() {
        m_pPort->SendShortMsg(Note(60));
        EXPECT_TRUE(WaitFor([&] { return m_pSynth->Notes().size() >= 1; }));
        EXPECT_TRUE(WaitFor([&] { return m_pOther->Notes().size() >= 1; }));
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(m_pSynth->Notes(), std::vector<int>{60});
        EXPECT_EQ(m_pOther->Notes(), std::vector<int>{60});
    }

    std::unique_ptr<CTestJackServer> m_pServer;
    std::unique_ptr<CSynth> m_pSynth;
    std::unique_ptr<CSynth> m_pOther;
    std::unique_ptr<CJackMidiPort> m_pPort;
};

struct ServerStop {
    const char* name;
    int signal;
    int newPeriod;
};

class JackMidiPortServerRestart : public JackMidiPortRecovery,
                                  public testing::WithParamInterface<ServerStop> {};

} // namespace

TEST_P(JackMidiPortServerRestart, ComesBackWithItsNameAndConnections) {
    // A connection the user made with another program, beside the one Dulcora made.
    Connect("other:input");
    ASSERT_TRUE(IsConnectedTo("other:input"));
    // The port looks at its connections a few times a second.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(m_pPort->GetState(), IMidiPort::State::kOpen);

    m_pServer->Stop(GetParam().signal);
    // Not an assertion: the server is started again whatever the port does, since one left
    // killed would keep its place in JACK's list of servers for good.
    EXPECT_TRUE(WaitFor([&] { return m_pPort->GetState() == IMidiPort::State::kAway; }, 2s));
    EXPECT_EQ(m_pPort->AwayNotice(), "JACKサーバーが停止しました。再開を待っています…");
    SendWhileAway(*m_pPort);
    m_pSynth.reset();
    m_pOther.reset();
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(m_pPort->GetState(), IMidiPort::State::kAway);
    EXPECT_EQ(m_pPort->GetReturnCount(), 0);

    m_pServer->Start(GetParam().newPeriod);
    ASSERT_TRUE(WaitFor(IsJackServerRunning)) << "jackd did not start again";
    OpenSynths();
    ASSERT_TRUE(WaitFor([&] { return m_pPort->GetReturnCount() == 1; }, 2s));
    EXPECT_EQ(m_pPort->GetState(), IMidiPort::State::kOpen);
    EXPECT_EQ(m_pPort->AwayNotice(), "");
    EXPECT_TRUE(IsConnectedTo("synth:input"));
    EXPECT_TRUE(IsConnectedTo("other:input"));
    EXPECT_GE(m_pPort->LookAhead(),
              static_cast<int64_t>(GetParam().newPeriod) * 1'000'000'000 / 48000);
    CheckPlaysToBoth();
}

INSTANTIATE_TEST_SUITE_P(Stops, JackMidiPortServerRestart,
                         testing::Values(ServerStop{"Killed", SIGKILL, 256},
                                         ServerStop{"StoppedNewPeriod", SIGTERM, 512}),
                         [](const testing::TestParamInfo<ServerStop>& stop) {
                             return std::string(stop.param.name);
                         });

TEST_F(JackMidiPortRecovery, ATargetThatQuitsIsConnectedAgainWhenItComesBack) {
    m_pSynth.reset();
    ASSERT_TRUE(WaitFor([&] { return m_pPort->GetState() == IMidiPort::State::kAway; }, 2s));
    EXPECT_EQ(m_pPort->AwayNotice(), "接続先 synth:input が閉じました。再開を待っています…");
    SendWhileAway(*m_pPort);
    // A program of another name is no return.
    CSynth stranger("stranger", m_pServer->Folder());
    ASSERT_TRUE(stranger.WaitReady());
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(m_pPort->GetState(), IMidiPort::State::kAway);

    m_pSynth = std::make_unique<CSynth>("synth", m_pServer->Folder());
    ASSERT_TRUE(m_pSynth->WaitReady());
    ASSERT_TRUE(WaitFor([&] { return m_pPort->GetReturnCount() == 1; }, 2s));
    EXPECT_EQ(m_pPort->GetState(), IMidiPort::State::kOpen);
    EXPECT_TRUE(IsConnectedTo("synth:input"));
    m_pPort->SendShortMsg(Note(60));
    EXPECT_TRUE(WaitFor([&] { return !m_pSynth->Notes().empty(); }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(m_pSynth->Notes(), std::vector<int>{60});
}

TEST_F(JackMidiPortRecovery, AConnectionTheUserTookAwayIsNotMadeAgain) {
    Connect("other:input");
    std::this_thread::sleep_for(500ms);
    Connect("other:input", "jack_disconnect");
    std::this_thread::sleep_for(500ms);
    m_pSynth.reset();
    ASSERT_TRUE(WaitFor([&] { return m_pPort->GetState() == IMidiPort::State::kAway; }, 2s));
    m_pSynth = std::make_unique<CSynth>("synth", m_pServer->Folder());
    ASSERT_TRUE(m_pSynth->WaitReady());
    ASSERT_TRUE(WaitFor([&] { return m_pPort->GetReturnCount() == 1; }, 2s));
    EXPECT_FALSE(IsConnectedTo("other:input"));
}

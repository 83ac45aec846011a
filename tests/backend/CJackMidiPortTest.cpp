#include "midi/CJackMidiPort.h"
#include "midi/JackServer.h"
#include "tests/backend/BackendTestSupport.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using BackendTest::CTestJackServer;
using BackendTest::WaitFor;

int64_t SteadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Another program's input "receiver:in": keeps each message with the steady-clock time of the
// frame it arrived at.
class CReceiver {
public:
    struct Received {
        int64_t steady;
        uint8_t bytes[3];
    };

    CReceiver() {
        m_client = CJackClient::Open("receiver");
        m_pClient = m_client.get();
        if (m_pClient == nullptr) {
            return;
        }
        m_pIn = jack_port_register(m_pClient, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(m_pClient, Process, this);
        jack_set_xrun_callback(m_pClient, OnXrun, this);
        jack_activate(m_pClient);
    }
    ~CReceiver() {
        m_client.reset();
        jack_ringbuffer_free(m_pRing);
    }
    CReceiver(const CReceiver&) = delete;
    CReceiver& operator=(const CReceiver&) = delete;

    bool IsOpen() const { return m_pClient != nullptr; }
    int Xruns() const { return m_nXruns.load(); }

    std::vector<Received> Messages() {
        Received r;
        while (jack_ringbuffer_read(m_pRing, reinterpret_cast<char*>(&r), sizeof r) == sizeof r) {
            m_received.push_back(r);
        }
        return m_received;
    }
    bool WaitFor(std::size_t count, std::chrono::milliseconds timeout = 5s) {
        return BackendTest::WaitFor([&] { return Messages().size() >= count; }, timeout);
    }
    void Clear() {
        Messages();
        m_received.clear();
    }

private:
    static int Process(jack_nframes_t frames, void* self) {
        auto& receiver = *static_cast<CReceiver*>(self);
        void* buffer = jack_port_get_buffer(receiver.m_pIn, frames);
        // Counted from when the cycle runs, as a listener hears it: JACK's own time of a cycle
        // is an estimate that lags behind a driver that ran late.
        const int64_t now = SteadyNow();
        const auto rate = static_cast<int64_t>(jack_get_sample_rate(receiver.m_pClient));
        const uint32_t count = jack_midi_get_event_count(buffer);
        for (uint32_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, buffer, i) != 0 || event.size != 3) {
                continue;
            }
            Received r{};
            r.steady = now + static_cast<int64_t>(event.time) * 1'000'000'000 / rate;
            std::copy_n(event.buffer, 3, r.bytes);
            jack_ringbuffer_write(receiver.m_pRing, reinterpret_cast<const char*>(&r), sizeof r);
        }
        return 0;
    }
    static int OnXrun(void* self) {
        ++static_cast<CReceiver*>(self)->m_nXruns;
        return 0;
    }

    CJackClient m_client;
    jack_client_t* m_pClient = nullptr;
    jack_port_t* m_pIn = nullptr;
    jack_ringbuffer_t* m_pRing = jack_ringbuffer_create(1 << 16);
    std::vector<Received> m_received;
    std::atomic<int> m_nXruns{0};
};

uint32_t Note(int note, int velocity) {
    return static_cast<uint32_t>(0x90 | note << 8 | velocity << 16);
}

class JackMidiPort : public testing::Test {
protected:
    void SetUp() override {
        m_pServer = std::make_unique<CTestJackServer>();
        m_folder = m_pServer->Folder();
        ASSERT_TRUE(WaitFor(IsJackServerRunning)) << "jackd did not start";
        m_pReceiver = std::make_unique<CReceiver>();
        ASSERT_TRUE(m_pReceiver->IsOpen());
        m_pPort = CJackMidiPort::Open("receiver:in");
        ASSERT_NE(m_pPort, nullptr);
    }

    void TearDown() override {
        m_pPort.reset();
        m_pReceiver.reset();
        m_pServer.reset();
    }

    std::filesystem::path m_folder;
    std::unique_ptr<CTestJackServer> m_pServer;
    std::unique_ptr<CReceiver> m_pReceiver;
    std::unique_ptr<CJackMidiPort> m_pPort;
};

} // namespace

TEST_F(JackMidiPort, AMessageSentAheadArrivesAtTheFrameOfItsTime) {
    // One period and a margin for a late sender.
    EXPECT_GE(m_pPort->LookAhead(), 256 * 1'000'000'000LL / 48000);
    constexpr int kMessages = 24;
    // JACK drops the MIDI of a cycle the server missed: such a run is repeated.
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_pReceiver->Clear();
        const int xruns = m_pReceiver->Xruns();
        // Spread over six periods, at offsets that are no multiple of a frame or a period.
        const int64_t first = SteadyNow() + 10'000'000;
        std::vector<int64_t> due;
        for (int i = 0; i < kMessages; ++i) {
            due.push_back(first + i * 1'370'011);
            m_pPort->SendShortMsgAt(Note(40 + i, 100), due.back());
        }
        ASSERT_TRUE(m_pReceiver->WaitFor(kMessages));
        if (m_pReceiver->Xruns() != xruns) {
            continue;
        }
        const auto received = m_pReceiver->Messages();
        for (int i = 0; i < kMessages; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(received[static_cast<std::size_t>(i)].bytes[1], 40 + i);
            // Within a frame and the time between the two programs' turns in a cycle on a
            // loaded machine; a port that sends at the start of a cycle is off by up to a
            // period, 5.3 ms.
            EXPECT_NEAR(static_cast<double>(received[static_cast<std::size_t>(i)].steady -
                                            due[static_cast<std::size_t>(i)]),
                        0.0, 2'000'000.0);
        }
        return;
    }
    GTEST_SKIP() << "every run met a missed cycle of the server";
}

TEST_F(JackMidiPort, MessagesSentAtOnceGoFirstInTheirOrderAndTimedOnesFollowInTimeOrder) {
    const int64_t now = SteadyNow();
    m_pPort->SendShortMsgAt(Note(1, 1), now + 40'000'000);
    m_pPort->SendShortMsg(Note(2, 1));
    m_pPort->SendShortMsgAt(Note(3, 1), now + 20'000'000);
    m_pPort->SendShortMsg(Note(4, 1));
    // Already due: at once, after what was sent before it.
    m_pPort->SendShortMsgAt(Note(5, 1), now - 1'000'000);
    ASSERT_TRUE(m_pReceiver->WaitFor(5));
    std::vector<int> order;
    for (const CReceiver::Received& r : m_pReceiver->Messages()) {
        order.push_back(r.bytes[1]);
    }
    EXPECT_EQ(order, (std::vector<int>{2, 4, 5, 3, 1}));
}

TEST_F(JackMidiPort, WithdrawingDropsWhatIsAheadButSendsItsReleasesAtOnce) {
    const int64_t now = SteadyNow();
    m_pPort->SendShortMsgAt(Note(60, 100), now + 300'000'000);
    m_pPort->SendShortMsgAt(Note(61, 0), now + 400'000'000);
    m_pPort->SendShortMsgAt(static_cast<uint32_t>(0x80 | 62 << 8), now + 400'000'000);
    m_pPort->SendShortMsgAt(static_cast<uint32_t>(0xB0 | 64 << 8), now + 400'000'000);
    m_pPort->SendShortMsgAt(static_cast<uint32_t>(0xB0 | 64 << 8 | 127 << 16), now + 400'000'000);
    m_pPort->WithdrawPending();
    // Sent after the withdrawal: kept.
    m_pPort->SendShortMsgAt(Note(63, 100), now + 350'000'000);
    ASSERT_TRUE(m_pReceiver->WaitFor(4, 2s));
    std::this_thread::sleep_for(200ms);
    std::vector<std::vector<int>> received;
    for (const CReceiver::Received& r : m_pReceiver->Messages()) {
        received.push_back({r.bytes[0], r.bytes[1], r.bytes[2]});
        // The releases long before they were due, the new note at its time.
        EXPECT_LT(r.steady, r.bytes[1] == 63 ? now + 400'000'000 : now + 250'000'000);
    }
    EXPECT_EQ(received, (std::vector<std::vector<int>>{
                            {0x90, 61, 0}, {0x80, 62, 0}, {0xB0, 64, 0}, {0x90, 63, 100}}));
}

TEST_F(JackMidiPort, ClosingSendsWhatIsQueuedFirst) {
    m_pPort->Reset();
    m_pPort.reset();
    ASSERT_TRUE(m_pReceiver->WaitFor(32));
    const auto received = m_pReceiver->Messages();
    EXPECT_EQ(received.size(), 32u);
    EXPECT_EQ(received.front().bytes[1], 123);
    EXPECT_EQ(received.back().bytes[1], 120);
}

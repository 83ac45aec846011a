#include "display/INoteMarks.h"
#include "midi/CAlsaPortWatch.h"
#include "midi/CMidiIn.h"
#include "midi/CMidiOut.h"
#include "midi/CSystemMidi.h"
#include "midi/CSystemMidiInput.h"
#include "midi/JackServer.h"
#include "sequencer/CMidiSequencer.h"
#include "sequencer/CSteadyClock.h"
#include "sequencer/IMessagePump.h"
#include "settings/CSettings.h"
#include "tests/backend/BackendTestSupport.h"
#include "view/CMidiInputPath.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using BackendTest::CTestJackServer;
using BackendTest::WaitFor;
using Bytes = std::vector<int>;

struct Event {
    // Sender: the event opens a new cycle. Both sides: the frame offset in its cycle.
    uint32_t startsCycle;
    uint32_t offset;
    uint32_t size;
    uint8_t bytes[4];
    // Sender: the steady clock's nanoseconds of the event's frame, as Dulcora should stamp it.
    int64_t steady;
};

int64_t SteadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Another program on the server: "NAME:out" plays what the test queues, each event at its frame
// offset; "NAME:in" keeps what arrives.
class CKeyboardClient {
public:
    explicit CKeyboardClient(const std::string& name) : m_name(name) {
        // Through Dulcora's registry: this client lives in the process beside Dulcora's, and
        // libjack frees it too once its server has stopped and any other client opens.
        m_client = CJackClient::Open(name.c_str());
        m_pClient = m_client.get();
        if (m_pClient == nullptr) {
            return;
        }
        m_pOut = jack_port_register(m_pClient, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        m_pIn = jack_port_register(m_pClient, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(m_pClient, Process, this);
        jack_set_xrun_callback(m_pClient, OnXrun, this);
        jack_activate(m_pClient);
    }
    ~CKeyboardClient() {
        Close();
        jack_ringbuffer_free(m_pToSend);
        jack_ringbuffer_free(m_pSent);
        jack_ringbuffer_free(m_pReceived);
    }
    CKeyboardClient(const CKeyboardClient&) = delete;
    CKeyboardClient& operator=(const CKeyboardClient&) = delete;

    bool IsOpen() const { return m_pClient != nullptr; }
    void Close() {
        m_client.reset();
        m_pClient = nullptr;
    }

    void Send(Bytes bytes, uint32_t offset = 0, bool startsCycle = false) {
        Event event{};
        event.startsCycle = startsCycle ? 1 : 0;
        event.offset = offset;
        // Bounded: a longer message would overrun the event (and GCC 12 cannot tell at -O3).
        const std::size_t size = std::min(bytes.size(), sizeof event.bytes);
        event.size = static_cast<uint32_t>(size);
        std::copy_n(bytes.begin(), size, event.bytes);
        ASSERT_GE(jack_ringbuffer_write_space(m_pToSend), sizeof event);
        jack_ringbuffer_write(m_pToSend, reinterpret_cast<const char*>(&event), sizeof event);
    }

    // What reached "in", and the frames the sent events went out at, both in order.
    std::vector<Bytes> Received() {
        Collect();
        return m_received;
    }
    std::vector<int64_t> SentTimes() {
        Collect();
        return m_sentTimes;
    }
    bool WaitForReceived(std::size_t count) {
        return WaitFor([&] { return Received().size() >= count; });
    }
    void ClearReceived() {
        Collect();
        m_received.clear();
    }
    // Cycles the server missed: JACK drops the MIDI of a missed cycle, whoever sent it.
    int Xruns() const { return m_nXruns.load(); }

private:
    static int OnXrun(void* self) {
        ++static_cast<CKeyboardClient*>(self)->m_nXruns;
        return 0;
    }

    static int Process(jack_nframes_t frames, void* self) {
        auto& client = *static_cast<CKeyboardClient*>(self);
        void* out = jack_port_get_buffer(client.m_pOut, frames);
        jack_midi_clear_buffer(out);
        const jack_nframes_t start = jack_last_frame_time(client.m_pClient);
        const int64_t offset = SteadyNow() - static_cast<int64_t>(jack_get_time()) * 1000;
        // A connection takes effect at a cycle after jack_connect returns; the keyboard plays
        // into one that does.
        const bool plugged = jack_port_connected(client.m_pOut) > 0;
        bool first = true;
        Event event;
        while (plugged && jack_ringbuffer_peek(client.m_pToSend, reinterpret_cast<char*>(&event),
                                               sizeof event) == sizeof event) {
            if (event.startsCycle != 0 && !first) {
                break;
            }
            jack_ringbuffer_read_advance(client.m_pToSend, sizeof event);
            first = false;
            jack_midi_event_write(out, std::min(event.offset, frames - 1), event.bytes, event.size);
            event.steady = static_cast<int64_t>(jack_frames_to_time(
                               client.m_pClient, start + std::min(event.offset, frames - 1))) *
                               1000 +
                           offset;
            jack_ringbuffer_write(client.m_pSent, reinterpret_cast<const char*>(&event),
                                  sizeof event);
        }
        void* in = jack_port_get_buffer(client.m_pIn, frames);
        const uint32_t count = jack_midi_get_event_count(in);
        for (uint32_t i = 0; i < count; ++i) {
            jack_midi_event_t midi;
            if (jack_midi_event_get(&midi, in, i) == 0 && midi.size <= 4) {
                Event received{};
                received.size = static_cast<uint32_t>(midi.size);
                std::copy(midi.buffer, midi.buffer + midi.size, received.bytes);
                jack_ringbuffer_write(client.m_pReceived, reinterpret_cast<const char*>(&received),
                                      sizeof received);
            }
        }
        return 0;
    }

    void Collect() {
        Event event;
        while (jack_ringbuffer_read(m_pReceived, reinterpret_cast<char*>(&event), sizeof event) ==
               sizeof event) {
            m_received.emplace_back(event.bytes, event.bytes + event.size);
        }
        while (jack_ringbuffer_read(m_pSent, reinterpret_cast<char*>(&event), sizeof event) ==
               sizeof event) {
            m_sentTimes.push_back(event.steady);
        }
    }

    std::string m_name;
    CJackClient m_client;
    jack_client_t* m_pClient = nullptr;
    jack_port_t* m_pOut = nullptr;
    jack_port_t* m_pIn = nullptr;
    jack_ringbuffer_t* m_pToSend = jack_ringbuffer_create(1 << 18);
    jack_ringbuffer_t* m_pSent = jack_ringbuffer_create(1 << 18);
    jack_ringbuffer_t* m_pReceived = jack_ringbuffer_create(1 << 18);
    std::vector<Bytes> m_received;
    std::vector<int64_t> m_sentTimes;
    std::atomic<int> m_nXruns{0};
};

class CNoPump : public IMessagePump {
public:
    void Pump(int64_t) override {}
};

class CNoMarks : public INoteMarks {
public:
    void MarkNote(int, bool) override {}
};

// A server of its own per test, Dulcora's output on "keys:in" and the input path as the view
// wires it, pumped by the test's thread from the input's wake descriptor.
class JackInput : public testing::Test {
protected:
    void SetUp() override {
        m_pServer = std::make_unique<CTestJackServer>();
        m_folder = m_pServer->Folder();
        ASSERT_TRUE(WaitFor(IsJackServerRunning)) << "jackd did not start";
        m_pKeys = std::make_unique<CKeyboardClient>("keys");
        ASSERT_TRUE(m_pKeys->IsOpen());

        m_pSettings = std::make_unique<CSettings>(m_folder.string());
        m_pOutputs = std::make_unique<CSystemMidi>();
        m_pOut = std::make_unique<CMidiOut>(*m_pOutputs);
        for (int i = 0; i < m_pOut->GetDeviceCount(); ++i) {
            if (m_pOut->GetDeviceName(i + 1) == "keys:in") {
                ASSERT_TRUE(m_pOut->Open(i + 1));
            }
        }
        ASSERT_TRUE(m_pOut->IsOpen());
        m_pSequencer = std::make_unique<CMidiSequencer>(*m_pSettings, m_clock, m_pump);
        m_pPath = std::make_unique<CMidiInputPath>(*m_pSettings, *m_pOut, *m_pSequencer, m_marks,
                                                   m_clock);
        m_pIn = std::make_unique<CMidiIn>(m_inputs);
        m_pIn->SetClosingHandler([this] {
            Drain();
            m_pPath->ReleaseAll();
        });
    }

    void TearDown() override {
        m_pIn.reset();
        m_pOut.reset();
        m_pKeys.reset();
        m_pServer.reset();
    }

    void Drain() {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t drained =
            read(m_inputs.WakeDescriptor(), &count, sizeof count);
        MidiInputMessage message;
        while (m_pIn->Read(message)) {
            m_stamps.push_back(message.counter);
            m_pPath->OnMessage(message);
        }
    }

    // Plays what arrives, as the user-interface thread does, until `done` or a timeout.
    bool PumpUntil(const std::function<bool()>& done) { return PumpUntilFor(10s, done); }
    bool PumpUntilFor(std::chrono::milliseconds timeout, const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            pollfd wake{m_inputs.WakeDescriptor(), POLLIN, 0};
            poll(&wake, 1, 10);
            Drain();
            if (m_pIn->IsLost()) {
                m_pIn->Close();
            }
        }
        return true;
    }

    std::filesystem::path m_folder;
    std::unique_ptr<CTestJackServer> m_pServer;
    std::unique_ptr<CKeyboardClient> m_pKeys;
    std::unique_ptr<CSettings> m_pSettings;
    std::unique_ptr<CSystemMidi> m_pOutputs;
    std::unique_ptr<CMidiOut> m_pOut;
    CSteadyClock m_clock;
    CNoPump m_pump;
    CNoMarks m_marks;
    std::unique_ptr<CMidiSequencer> m_pSequencer;
    std::unique_ptr<CMidiInputPath> m_pPath;
    CSystemMidiInput m_inputs;
    std::unique_ptr<CMidiIn> m_pIn;
    std::vector<int64_t> m_stamps;
};

} // namespace

TEST_F(JackInput, OtherProgramsOutputsAreListedAndDulcorasOwnAreNot) {
    ASSERT_TRUE(m_pIn->Open("keys:out"));
    const std::vector<std::string> ports = m_inputs.ListPorts();
    EXPECT_NE(std::find(ports.begin(), ports.end(), "keys:out"), ports.end());
    // Dulcora's output and its input client are on the server now.
    const std::vector<std::string> all = ListJackMidiPorts(0);
    EXPECT_NE(std::find(all.begin(), all.end(), "Dulcora:MIDI Out"), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), "Dulcora In:MIDI In"), all.end());
    // Dulcora's output is a readable port like any other: the listing must leave it out.
    EXPECT_EQ(std::find(ports.begin(), ports.end(), "Dulcora:MIDI Out"), ports.end());
    EXPECT_EQ(m_inputs.Open("Dulcora:MIDI Out"), nullptr);
    EXPECT_EQ(m_inputs.Open("keys:in"), nullptr);
}

TEST_F(JackInput, NotesPedalAndBendComeOutOnTheCurrentChannelWithTheKeyShiftInOrder) {
    m_pSettings->curChannel = 2;
    m_pSettings->channels[2].keyShift = 5;
    ASSERT_TRUE(m_pIn->Open("keys:out"));
    // Two events of one cycle, 190 frames apart, then the rest a cycle each.
    m_pKeys->Send({0x90, 60, 100}, 10, true);
    m_pKeys->Send({0xB0, 64, 127}, 200);
    m_pKeys->Send({0xE0, 0, 80}, 0, true);
    m_pKeys->Send({0xC0, 5}, 0, true);
    m_pKeys->Send({0x80, 60, 0}, 0, true);
    m_pKeys->Send({0xB0, 64, 0}, 0, true);
    const std::vector<Bytes> expected = {
        {0x92, 65, 100}, {0xB2, 64, 127}, {0xE2, 0, 80}, {0x82, 65, 0}, {0xB2, 64, 0}};
    ASSERT_TRUE(PumpUntil([&] { return m_pKeys->Received().size() >= expected.size(); }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(m_pKeys->Received(), expected);

    // Each message is stamped with its own frame, not with its cycle.
    const std::vector<int64_t> sent = m_pKeys->SentTimes();
    ASSERT_EQ(m_stamps.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_NEAR(static_cast<double>(m_stamps[i] - sent[i]), 0.0, 200'000.0) << i;
    }
    EXPECT_NEAR(static_cast<double>(m_stamps[1] - m_stamps[0]), 190.0 / 48000 * 1e9, 200'000.0);
}

TEST_F(JackInput, ABurstOfAThousandMessagesIn100MillisecondsArrivesWholeAndInOrder) {
    ASSERT_TRUE(m_pIn->Open("keys:out"));
    // 19 cycles of 256 frames are 101 ms: 53 messages a cycle, spread over its frames.
    std::vector<Bytes> expected;
    for (int i = 0; i < 1000; ++i) {
        const int note = 36 + (i / 2) % 60;
        expected.push_back(i % 2 == 0 ? Bytes{0x90, note, 1 + i % 127} : Bytes{0x80, note, 0});
    }
    // A server without real-time scheduling on a loaded machine can miss a cycle, and JACK
    // drops that cycle's MIDI for every client: such a burst proves nothing and is sent again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // What a dropped cycle left held is let go before the next try.
        m_pPath->ReleaseAll();
        std::this_thread::sleep_for(100ms);
        m_pKeys->ClearReceived();
        m_stamps.clear();
        const int xruns = m_pKeys->Xruns();
        for (std::size_t i = 0; i < expected.size(); ++i) {
            m_pKeys->Send(expected[i], static_cast<uint32_t>((i % 53) * 4), i % 53 == 0);
        }
        const bool whole = PumpUntil([&] { return m_pKeys->Received().size() >= expected.size(); });
        if (!whole && m_pKeys->Xruns() != xruns) {
            continue;
        }
        ASSERT_TRUE(whole) << m_pKeys->Received().size() << " arrived, no cycle missed";
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(m_pKeys->Received(), expected);
        EXPECT_TRUE(std::is_sorted(m_stamps.begin(), m_stamps.end()));
        return;
    }
    FAIL() << "every burst met a missed cycle of the server";
}

TEST_F(JackInput, ClosingTheInputOrUnpluggingTheKeyboardEndsTheNotesItHolds) {
    ASSERT_TRUE(m_pIn->Open("keys:out"));
    m_pKeys->Send({0x90, 60, 100}, 0, true);
    m_pKeys->Send({0x90, 64, 100});
    m_pKeys->Send({0xB0, 64, 127});
    ASSERT_TRUE(PumpUntil([&] { return m_pPath->HeldNotes() == 2; }));
    m_pIn->Close();
    ASSERT_TRUE(m_pKeys->WaitForReceived(6));
    EXPECT_EQ(m_pKeys->Received(), (std::vector<Bytes>{{0x90, 60, 100},
                                                       {0x90, 64, 100},
                                                       {0xB0, 64, 127},
                                                       {0x80, 60, 0},
                                                       {0x80, 64, 0},
                                                       {0xB0, 64, 0}}));

    // Another keyboard, unplugged while a key is down.
    CKeyboardClient pads("pads");
    ASSERT_TRUE(pads.IsOpen());
    ASSERT_TRUE(m_pIn->Open("pads:out"));
    pads.Send({0x90, 40, 90}, 0, true);
    ASSERT_TRUE(PumpUntil([&] { return m_pPath->HeldNotes() == 1; }));
    pads.Close();
    ASSERT_TRUE(PumpUntil([&] { return !m_pIn->IsOpen(); })) << "the loss went unnoticed";
    ASSERT_TRUE(m_pKeys->WaitForReceived(8));
    EXPECT_EQ(m_pKeys->Received().back(), (Bytes{0x80, 40, 0}));
    EXPECT_EQ(m_pPath->HeldNotes(), 0);
}

TEST_F(JackInput, AnotherProgramsConnectionComingAndGoingIsNoLossButTheSourcesIs) {
    ASSERT_TRUE(m_pIn->Open("keys:out"));
    m_pKeys->Send({0x90, 60, 100}, 0, true);
    ASSERT_TRUE(PumpUntil([&] { return m_pPath->HeldNotes() == 1; }));

    // A second program plugs into Dulcora's input and out again while the key is held.
    CKeyboardClient other("other");
    ASSERT_TRUE(other.IsOpen());
    const CJackClient patchbay = CJackClient::Open("patchbay");
    ASSERT_NE(patchbay, nullptr);
    ASSERT_EQ(jack_connect(patchbay.get(), "other:out", "Dulcora In:MIDI In"), 0);
    ASSERT_TRUE(WaitFor([&] { return CountJackConnections(patchbay.get(), "other:out") == 1; }));
    ASSERT_EQ(jack_disconnect(patchbay.get(), "other:out", "Dulcora In:MIDI In"), 0);
    ASSERT_TRUE(WaitFor([&] { return CountJackConnections(patchbay.get(), "other:out") == 0; }));
    // Long enough for the server's word on the disconnection to have come.
    ASSERT_FALSE(PumpUntilFor(500ms, [&] { return !m_pIn->IsOpen(); })) << "counted as a loss";
    m_pKeys->Send({0x80, 60, 0}, 0, true);
    ASSERT_TRUE(PumpUntil([&] { return m_pPath->HeldNotes() == 0; }));
    ASSERT_TRUE(m_pKeys->WaitForReceived(2));
    EXPECT_EQ(m_pKeys->Received(), (std::vector<Bytes>{{0x90, 60, 100}, {0x80, 60, 0}}));
    EXPECT_TRUE(m_pIn->IsOpen());

    // The patchbay removes the source's own connection: the keyboard is lost.
    m_pKeys->Send({0x90, 62, 100}, 0, true);
    ASSERT_TRUE(PumpUntil([&] { return m_pPath->HeldNotes() == 1; }));
    ASSERT_EQ(jack_disconnect(patchbay.get(), "keys:out", "Dulcora In:MIDI In"), 0);
    ASSERT_TRUE(PumpUntil([&] { return !m_pIn->IsOpen(); })) << "the loss went unnoticed";
    ASSERT_TRUE(m_pKeys->WaitForReceived(4));
    EXPECT_EQ(m_pKeys->Received().back(), (Bytes{0x80, 62, 0}));
}

TEST_F(JackInput, AFloodBeyondTheQueueWhileTheUserInterfaceIsBusyIsToldOnce) {
    ASSERT_TRUE(m_pIn->Open("keys:out"));
    // Nothing is taken meanwhile: the queue holds 8192 messages.
    const auto flood = [&](int count) {
        const std::size_t before = m_pKeys->SentTimes().size();
        for (int i = 0; i < count; ++i) {
            m_pKeys->Send({0xD0, i % 128}, 0, i % 500 == 0);
        }
        return WaitFor([&] { return m_pKeys->SentTimes().size() == before + count; }, 10s);
    };
    ASSERT_TRUE(flood(8000));
    // One more in a cycle of its own: once it is out, the input has taken the flood's cycles.
    ASSERT_TRUE(flood(1));
    EXPECT_FALSE(m_pIn->TakeDropped()) << "told before the queue was full";
    ASSERT_TRUE(flood(2000));
    ASSERT_TRUE(WaitFor([&] { return m_pIn->TakeDropped(); }, 10s));
    Drain();
    EXPECT_FALSE(m_pIn->TakeDropped());
    EXPECT_GE(m_stamps.size(), 8000u);
    EXPECT_LE(m_stamps.size(), 8192u);
}

TEST_F(JackInput, AMissingPortIsWatchedForWithOneClientAndTheServerTellsWhenItComes) {
    // Clients that come onto the server while Dulcora looks for the port, counted in the order
    // the server tells of them, with the places of the watch's and of the last "Dulcora In".
    const CJackClient observer = CJackClient::Open("observer");
    ASSERT_NE(observer, nullptr);
    struct Registrations {
        std::atomic<int> count{0};
        std::atomic<int> watch{0};
        std::atomic<int> input{0};
    } registered;
    jack_set_client_registration_callback(
        observer.get(),
        [](const char* name, int yes, void* data) {
            auto& seen = *static_cast<Registrations*>(data);
            if (yes != 0) {
                const int place = ++seen.count;
                if (std::string(name) == "Dulcora Watch") {
                    seen.watch = place;
                } else if (std::string(name) == "Dulcora In") {
                    seen.input = place;
                }
            }
        },
        &registered);
    ASSERT_EQ(jack_activate(observer.get()), 0);

    ASSERT_FALSE(m_pIn->Open("later:out"));
    m_pIn->Watch(true);
    EXPECT_TRUE(m_pIn->TakePortsChanged()) << "the ports are looked at once when the watch begins";
    // The watch's own client, told a little later.
    ASSERT_TRUE(WaitFor([&] { return registered.watch > 0; }));
    // As the user interface does every second, and more often.
    for (int i = 0; i < 20; ++i) {
        EXPECT_FALSE(m_pIn->TakePortsChanged());
        const std::vector<std::string> ports = m_inputs.ListPorts();
        EXPECT_EQ(std::find(ports.begin(), ports.end(), "later:out"), ports.end());
        std::this_thread::sleep_for(25ms);
    }

    // Dulcora's own input port, as an open that fails registers it, is no port that came.
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t drained = read(m_inputs.WakeDescriptor(), &count, sizeof count);
    {
        const CJackClient own = CJackClient::Open("Dulcora In");
        ASSERT_NE(own, nullptr);
        ASSERT_NE(
            jack_port_register(own.get(), "MIDI In", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0),
            nullptr);
        ASSERT_EQ(jack_activate(own.get()), 0);
        // Told after any client that the looking above made.
        ASSERT_TRUE(WaitFor([&] { return registered.input > registered.watch; }));
        EXPECT_EQ(registered.input, registered.watch + 1)
            << "a client was made to look for the port";
        std::this_thread::sleep_for(300ms);
        EXPECT_FALSE(m_pIn->TakePortsChanged());

        // The watch hears of ports in the order they came: woken by the next program's one
        // port, it has heard of Dulcora's own, still there. Its wake, had it woken the watch
        // later than the wait above, would most often be counted here too.
        const CJackClient next = CJackClient::Open("next");
        ASSERT_NE(next, nullptr);
        ASSERT_NE(
            jack_port_register(next.get(), "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0),
            nullptr);
        ASSERT_EQ(jack_activate(next.get()), 0);
        pollfd wake{m_inputs.WakeDescriptor(), POLLIN, 0};
        ASSERT_EQ(poll(&wake, 1, 5000), 1) << "the next program's port did not wake the watch";
        ASSERT_EQ(read(m_inputs.WakeDescriptor(), &count, sizeof count),
                  static_cast<ssize_t>(sizeof count));
        EXPECT_EQ(count, 1u) << "Dulcora's own port woke the watch";
        EXPECT_TRUE(m_pIn->TakePortsChanged());
    }

    CKeyboardClient later("later");
    ASSERT_TRUE(later.IsOpen());
    pollfd wake{m_inputs.WakeDescriptor(), POLLIN, 0};
    EXPECT_EQ(poll(&wake, 1, 5000), 1) << "the server's word did not wake the user interface";
    EXPECT_TRUE(m_pIn->TakePortsChanged());
    ASSERT_TRUE(m_pIn->Open("later:out"));
    m_pIn->Watch(false);
    later.Send({0x90, 50, 100}, 0, true);
    ASSERT_TRUE(PumpUntil([&] { return m_pPath->HeldNotes() == 1; }));
}

TEST_F(JackInput, AWatchOutlivesItsServerAndHearsTheNextOneAndItsPorts) {
    ASSERT_TRUE(m_pIn->Open("keys:out"));
    m_pServer->Stop();
    ASSERT_TRUE(PumpUntil([&] { return !m_pIn->IsOpen(); })) << "the server's end went unnoticed";
    m_pIn->Watch(true);
    EXPECT_TRUE(m_pIn->TakePortsChanged());
    EXPECT_FALSE(m_pIn->TakePortsChanged()) << "no server, nothing came";

    // The same server started again, and the keyboard's program with it.
    m_pServer.reset();
    m_pServer = std::make_unique<CTestJackServer>();
    ASSERT_TRUE(WaitFor(IsJackServerRunning)) << "jackd did not start again";
    EXPECT_TRUE(WaitFor([&] { return m_pIn->TakePortsChanged(); }));
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t drained = read(m_inputs.WakeDescriptor(), &count, sizeof count);
    CKeyboardClient keys("keys");
    ASSERT_TRUE(keys.IsOpen());
    pollfd wake{m_inputs.WakeDescriptor(), POLLIN, 0};
    EXPECT_EQ(poll(&wake, 1, 5000), 1) << "the new server's word did not wake the user interface";
    EXPECT_TRUE(m_pIn->TakePortsChanged());
    const std::vector<std::string> ports = m_inputs.ListPorts();
    EXPECT_NE(std::find(ports.begin(), ports.end(), "keys:out"), ports.end());
    EXPECT_TRUE(m_pIn->Open("keys:out"));
    m_pIn->Watch(false);
}

TEST(OwnPorts, AreDulcorasClientsAndTheirNumberedSecondInstancesOnly) {
    const std::pair<const char*, bool> cases[] = {
        {"Dulcora:MIDI Out", true},
        {"Dulcora In:MIDI In", true},
        {"Dulcora Synth:left", true},
        {"Dulcora-01:MIDI Out", true},
        {"Dulcora In-01:MIDI In", true},
        {"DulcoraX:out", false},
        {"keys:out", false},
        {"Dulcor:out", false},
        {"system:Dulcora", false},
        {"", false},
    };
    for (const auto& [name, own] : cases) {
        EXPECT_EQ(CSystemMidiInput::IsOwnPort(name), own) << name;
    }
}

TEST(WithoutJackOrAlsa, NoInputIsListedAndNoneOpensAndNothingCrashes) {
    const std::string name = "dulcora-absent-" + std::to_string(getpid());
    setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    CSystemMidiInput inputs;
    // These machines have no ALSA sequencer; where one exists its ports are listed too.
    if (!std::filesystem::exists("/dev/snd/seq")) {
        EXPECT_TRUE(inputs.ListPorts().empty());
        EXPECT_EQ(CAlsaPortWatch::Open(), nullptr);
    }
    EXPECT_EQ(inputs.Open("keys:out"), nullptr);
    EXPECT_EQ(inputs.Open(""), nullptr);
    CMidiIn input(inputs);
    EXPECT_FALSE(input.Open("keys:out"));
    EXPECT_FALSE(input.IsLost());
    // Watching without a server nor a sequencer: one look, then nothing comes.
    input.Watch(true);
    EXPECT_TRUE(input.TakePortsChanged());
    EXPECT_FALSE(input.TakePortsChanged());
    input.Watch(false);
    EXPECT_TRUE(input.TakePortsChanged()) << "not watching: always worth a look";
    EXPECT_FALSE(IsJackServerRunning());
    unsetenv("JACK_DEFAULT_SERVER");
}

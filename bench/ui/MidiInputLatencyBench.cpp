// A note from a keyboard on JACK through the whole program (Dulcora's JACK input, the Qt event
// loop, the input path, RtMidi's JACK output) back to the keyboard's client, in JACK's own time:
// the time of the frame it was sent at to the time of the frame it arrived at. Beside it the
// baseline, a JACK client that copies its input to its output in the process callback, and
// JACK's period. Starts a JACK server of its own (dummy driver, 256 frames at 48 kHz); run it
// under the machine's JACK lock.
#include "app/CMainFrame.h"
#include "midi/CSystemMidi.h"
#include "midi/CSystemMidiInput.h"
#include "midi/JackServer.h"
#include "settings/CSettings.h"

#include <QApplication>
#include <QTemporaryDir>

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kNotes = 300;
constexpr jack_nframes_t kPeriod = 256;
constexpr jack_nframes_t kRate = 48000;

double Percentile(std::vector<double> samples, double fraction) {
    std::sort(samples.begin(), samples.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1));
    return samples[index];
}

// Sends one note when asked, at the first frame of its next cycle, and notes the microseconds
// from that frame to the frame the note comes back at.
class CProbe {
public:
    CProbe() {
        m_pClient = jack_client_open("probe", JackNoStartServer, nullptr);
        m_pOut = jack_port_register(m_pClient, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        m_pIn = jack_port_register(m_pClient, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(m_pClient, Process, this);
        jack_activate(m_pClient);
    }
    ~CProbe() { jack_client_close(m_pClient); }
    CProbe(const CProbe&) = delete;
    CProbe& operator=(const CProbe&) = delete;

    void Send(unsigned char status, unsigned char note) {
        m_status = status;
        m_note = note;
        m_bArrived = false;
        m_bSend = true;
    }
    bool Arrived() const { return m_bArrived; }
    double LatencyUs() const { return static_cast<double>(m_received - m_sent); }

private:
    static int Process(jack_nframes_t frames, void* self) {
        auto& probe = *static_cast<CProbe*>(self);
        const jack_nframes_t start = jack_last_frame_time(probe.m_pClient);
        void* in = jack_port_get_buffer(probe.m_pIn, frames);
        const uint32_t count = jack_midi_get_event_count(in);
        for (uint32_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, in, i) == 0 && event.size == 3 &&
                event.buffer[1] == probe.m_note && !probe.m_bArrived) {
                probe.m_received = jack_frames_to_time(probe.m_pClient, start + event.time);
                probe.m_bArrived = true;
            }
        }
        void* out = jack_port_get_buffer(probe.m_pOut, frames);
        jack_midi_clear_buffer(out);
        if (probe.m_bSend.exchange(false)) {
            const unsigned char message[3] = {probe.m_status, probe.m_note, 100};
            jack_midi_event_write(out, 0, message, 3);
            probe.m_sent = jack_frames_to_time(probe.m_pClient, start);
        }
        return 0;
    }

    jack_client_t* m_pClient;
    jack_port_t* m_pOut;
    jack_port_t* m_pIn;
    std::atomic<bool> m_bSend{false};
    std::atomic<bool> m_bArrived{false};
    unsigned char m_status = 0x90;
    unsigned char m_note = 60;
    jack_time_t m_sent = 0;
    jack_time_t m_received = 0;
};

// The baseline: input copied to output within the same process callback.
class CCopier {
public:
    CCopier() {
        m_pClient = jack_client_open("copier", JackNoStartServer, nullptr);
        m_pIn = jack_port_register(m_pClient, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        m_pOut = jack_port_register(m_pClient, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(m_pClient, Process, this);
        jack_activate(m_pClient);
    }
    ~CCopier() { jack_client_close(m_pClient); }
    CCopier(const CCopier&) = delete;
    CCopier& operator=(const CCopier&) = delete;

    jack_client_t* Client() const { return m_pClient; }

private:
    static int Process(jack_nframes_t frames, void* self) {
        auto& copier = *static_cast<CCopier*>(self);
        void* in = jack_port_get_buffer(copier.m_pIn, frames);
        void* out = jack_port_get_buffer(copier.m_pOut, frames);
        jack_midi_clear_buffer(out);
        const uint32_t count = jack_midi_get_event_count(in);
        for (uint32_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, in, i) == 0) {
                jack_midi_event_write(out, event.time, event.buffer, event.size);
            }
        }
        return 0;
    }

    jack_client_t* m_pClient;
    jack_port_t* m_pIn;
    jack_port_t* m_pOut;
};

// Plays kNotes notes, note-on and note-off by turns, running `wait` until each has come back.
template <typename Wait> std::vector<double> Measure(CProbe& probe, Wait wait) {
    std::vector<double> microseconds;
    for (int i = 0; i < kNotes; ++i) {
        probe.Send(i % 2 == 0 ? 0x90 : 0x80, static_cast<unsigned char>(48 + (i / 2) % 24));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!probe.Arrived() && std::chrono::steady_clock::now() < deadline) {
            wait();
        }
        if (probe.Arrived()) {
            microseconds.push_back(probe.LatencyUs());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(7));
    }
    return microseconds;
}

void Report(benchmark::State& state, const std::vector<double>& microseconds) {
    if (microseconds.empty()) {
        state.SkipWithError("no note came back");
        return;
    }
    state.counters["notes"] = static_cast<double>(microseconds.size());
    state.counters["p50_us"] = Percentile(microseconds, 0.50);
    state.counters["p99_us"] = Percentile(microseconds, 0.99);
    state.counters["period_us"] = 1e6 * kPeriod / kRate;
}

void BM_CopyClientBaseline(benchmark::State& state) {
    CProbe probe;
    CCopier copier;
    jack_connect(copier.Client(), "probe:out", "copier:in");
    jack_connect(copier.Client(), "copier:out", "probe:in");
    std::vector<double> microseconds;
    for (auto _ : state) {
        microseconds =
            Measure(probe, [] { std::this_thread::sleep_for(std::chrono::microseconds(100)); });
    }
    Report(state, microseconds);
}
BENCHMARK(BM_CopyClientBaseline)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MidiInToMidiOutThroughDulcora(benchmark::State& state) {
    QTemporaryDir folder;
    CSettings settings(folder.path().toStdString());
    CProbe probe;
    CSystemMidi outputs;
    for (int i = 0; i < outputs.GetPortCount(); ++i) {
        if (outputs.GetPortName(i) == "probe:in") {
            settings.Device = i + 1;
        }
    }
    settings.InputDevice = "probe:out";
    if (!settings.Save().ok) {
        state.SkipWithError("the settings file cannot be written");
        return;
    }
    CSystemMidiInput inputs;
    CMainFrame frame(settings, outputs, nullptr, &inputs);
    frame.show();
    std::vector<double> microseconds;
    for (auto _ : state) {
        microseconds = Measure(probe, [] {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            1);
        });
    }
    Report(state, microseconds);
}
BENCHMARK(BM_MidiInToMidiOutThroughDulcora)->Iterations(1)->Unit(benchmark::kMillisecond);

// jackd as a child under a name of its own, asked to stop when the benchmarks end.
class CJackd {
public:
    CJackd() {
        const std::string name = "dulcora-bench-input";
        setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
        m_pid = fork();
        if (m_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            execl("/usr/bin/jackd", "jackd", "-n", name.c_str(), "--no-realtime", "-d", "dummy",
                  "-r", "48000", "-p", "256", static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 100 && !IsJackServerRunning(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~CJackd() {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    CJackd(const CJackd&) = delete;
    CJackd& operator=(const CJackd&) = delete;

private:
    pid_t m_pid = -1;
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const CJackd server;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

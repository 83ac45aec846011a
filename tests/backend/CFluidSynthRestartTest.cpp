// The built-in synthesizer's audio output when its sound server is killed and started again:
// real PulseAudio and JACK servers, heard at the null sink's monitor and at a JACK client. A
// channel's pitch bend tells that the synthesizer was kept and heard what was sent meanwhile.
#include "BackendTestSupport.h"
#include "PitchEstimate.h"
#include "midi/CFluidSynthPort.h"
#include "midi/JackServer.h"
#include "midi/SteadyTime.h"

#include <gtest/gtest.h>

#include <jack/jack.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kMiddleCOn = 0x643C90;
constexpr uint32_t kMiddleCOff = 0x003C80;
// Channel 1's pitch bend at its top, sent before the server goes: two semitones up, which a
// synthesizer made anew forgets. Its range made four semitones while the output is away, after
// more keys than the queue between the threads holds: lost where what was sent then fills the
// queue. Middle C then sounds as the E above.
constexpr uint32_t kBendUp = 0x7F7FE0;
constexpr std::array<uint32_t, 3> kBendRangeFour = {0x0065B0, 0x0064B0, 0x0406B0};
constexpr double kBentMiddleC = 261.63 * 1.25992;
// Well above the null sink's silence (0) and a noise floor, well below a piano note's peaks.
constexpr float kHeardPeak = 0.01f;

// A server that a test kills outright and starts again with the same command, its output in a
// file. When the test ends it is asked to stop, and given time to: a JACK server killed keeps its
// place in JACK's list of eight servers until one of its name stops cleanly.
class CServer {
public:
    CServer(std::vector<std::string> argv, std::filesystem::path log)
        : m_argv(std::move(argv)), m_log(std::move(log)) {
        Start();
    }
    ~CServer() { Stop(); }
    CServer(const CServer&) = delete;
    CServer& operator=(const CServer&) = delete;

    void Start() {
        m_pid = fork();
        if (m_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int fd = open(m_log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            dup2(fd, STDOUT_FILENO);
            dup2(fd, STDERR_FILENO);
            std::vector<char*> args;
            for (std::string& arg : m_argv) {
                args.push_back(arg.data());
            }
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
    }
    void Kill() { End(SIGKILL); }
    void Stop() { End(SIGTERM); }

private:
    void End(int signal) {
        if (m_pid <= 0) {
            return;
        }
        kill(m_pid, signal);
        int status = 0;
        if (!BackendTest::WaitFor([&] { return waitpid(m_pid, &status, WNOHANG) != 0; }, 15s)) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
        }
        m_pid = -1;
    }

    std::vector<std::string> m_argv;
    std::filesystem::path m_log;
    pid_t m_pid = -1;
};

// What a sound server gives the test: its life and what it hears from the synthesizer.
class ISoundServer {
public:
    virtual ~ISoundServer() = default;
    virtual bool Answers() = 0;
    virtual void Kill() = 0;
    virtual void Start() = 0;
    /// Starts listening to what the synthesizer plays, from now on.
    virtual void Listen() = 0;
    /// The peak of what was heard since Listen, and the samples for the pitch.
    virtual float HeardPeak() = 0;
    virtual std::vector<float> Heard() = 0;
    /// False where the stream drops out on a busy machine (PulseAudio's, at a 5 ms latency),
    /// which blurs a pitch.
    virtual bool HearsEverySample() const = 0;
};

class CPulseServer : public ISoundServer {
public:
    explicit CPulseServer(const std::filesystem::path& folder)
        : m_folder(folder), m_socket("/tmp/dulcora-backend-" + std::to_string(getpid()) + ".sock"),
          m_server({"/usr/bin/pulseaudio", "--system", "--daemonize=no", "--disallow-exit",
                    "--exit-idle-time=-1", "-n", "--use-pid-file=no", "-L",
                    "module-null-sink sink_name=null rate=48000", "-L",
                    "module-native-protocol-unix auth-anonymous=1 socket=" + m_socket.string()},
                   folder / "pulseaudio.log") {
        setenv("PULSE_SERVER", ("unix:" + m_socket.string()).c_str(), 1);
    }
    ~CPulseServer() override {
        m_recorder.reset();
        m_server.Stop();
        // A server killed, or a slow one stopped, leaves its socket behind.
        std::filesystem::remove(m_socket);
        unsetenv("PULSE_SERVER");
    }

    bool HearsEverySample() const override { return false; }
    bool Answers() override { return std::system("pactl info >/dev/null 2>&1") == 0; }
    void Kill() override {
        m_recorder.reset();
        m_server.Kill();
    }
    void Start() override {
        std::filesystem::remove(m_socket);
        m_server.Start();
    }
    void Listen() override {
        m_recorder.reset();
        m_recording = m_folder / ("monitor-" + std::to_string(++m_nRecordings) + ".raw");
        m_recorder.emplace(std::vector<std::string>{"/usr/bin/parec", "-d", "null.monitor", "--raw",
                                                    "--rate=48000", "--channels=1",
                                                    "--format=float32le"},
                           m_recording);
    }
    float HeardPeak() override {
        float peak = 0.0f;
        for (const float sample : Heard()) {
            peak = std::max(peak, std::abs(sample));
        }
        return peak;
    }
    std::vector<float> Heard() override {
        std::ifstream file(m_recording, std::ios::binary);
        std::vector<float> samples;
        float sample = 0.0f;
        while (file.read(reinterpret_cast<char*>(&sample), sizeof sample)) {
            samples.push_back(sample);
        }
        return samples;
    }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_socket;
    CServer m_server;
    std::optional<BackendTest::CChildProcess> m_recorder;
    std::filesystem::path m_recording;
    int m_nRecordings = 0;
};

// A JACK client of the test's own whose input takes the synthesizer's left output.
class CJackListener {
public:
    CJackListener() : m_client(CJackClient::Open("listener")) {
        if (!m_client) {
            return;
        }
        m_pInput =
            jack_port_register(m_client.get(), "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(m_client.get(), &CJackListener::Process, this);
        m_samples.reserve(kCapacity);
        jack_activate(m_client.get());
        jack_connect(m_client.get(), "Dulcora Synth:left",
                     (std::string(jack_get_client_name(m_client.get())) + ":in").c_str());
    }
    ~CJackListener() {
        if (m_client) {
            jack_deactivate(m_client.get());
        }
    }
    CJackListener(const CJackListener&) = delete;
    CJackListener& operator=(const CJackListener&) = delete;

    jack_client_t* Client() const { return m_client.get(); }
    std::vector<float> Heard() {
        const std::size_t count = m_nSamples.load();
        return {m_samples.begin(), m_samples.begin() + static_cast<std::ptrdiff_t>(count)};
    }

private:
    static constexpr std::size_t kCapacity = 48000 * 10;

    static int Process(jack_nframes_t frames, void* data) {
        auto& listener = *static_cast<CJackListener*>(data);
        const auto* in = static_cast<const float*>(jack_port_get_buffer(listener.m_pInput, frames));
        std::size_t count = listener.m_nSamples.load();
        for (jack_nframes_t i = 0; i < frames && count < kCapacity; ++i) {
            listener.m_samples.push_back(in[i]);
            ++count;
        }
        listener.m_nSamples = count;
        return 0;
    }

    CJackClient m_client;
    jack_port_t* m_pInput = nullptr;
    std::vector<float> m_samples;
    std::atomic<std::size_t> m_nSamples{0};
};

class CJackSoundServer : public ISoundServer {
public:
    explicit CJackSoundServer(const std::filesystem::path& folder)
        : m_name("dulcora-" + std::to_string(getpid()) + "-synth-restart"),
          m_server({"/usr/bin/jackd", "-n", m_name, "--no-realtime", "-d", "dummy", "-r", "48000",
                    "-p", "256"},
                   folder / "jackd.log") {
        setenv("JACK_DEFAULT_SERVER", m_name.c_str(), 1);
    }
    ~CJackSoundServer() override {
        m_listener.reset();
        m_server.Stop();
        unsetenv("JACK_DEFAULT_SERVER");
    }

    bool HearsEverySample() const override { return true; }
    bool Answers() override { return IsJackServerRunning(); }
    void Kill() override {
        m_server.Kill();
        m_listener.reset();
    }
    void Start() override { m_server.Start(); }
    void Listen() override {
        m_listener.reset();
        m_listener = std::make_unique<CJackListener>();
    }
    float HeardPeak() override {
        float peak = 0.0f;
        for (const float sample : Heard()) {
            peak = std::max(peak, std::abs(sample));
        }
        return peak;
    }
    std::vector<float> Heard() override {
        return m_listener ? m_listener->Heard() : std::vector<float>{};
    }
    /// Whether the synthesizer's outputs lead to the server's playback ports again.
    int PlaybackConnections() {
        return m_listener ? CountJackConnections(m_listener->Client(), "system:playback_1") : 0;
    }

private:
    std::string m_name;
    CServer m_server;
    std::unique_ptr<CJackListener> m_listener;
};

// Fundamental of the loudest stretch by autocorrelation between 100 Hz and 1 kHz.
double EstimatePitch(const std::vector<float>& x, double sampleRate) {
    constexpr std::size_t kWindow = 9600;
    if (x.size() < 2 * kWindow) {
        return 0.0;
    }
    std::size_t loudest = 0;
    double loudestEnergy = -1.0;
    for (std::size_t start = 0; start + 2 * kWindow <= x.size(); start += kWindow / 2) {
        double energy = 0.0;
        for (std::size_t i = start; i < start + kWindow; ++i) {
            energy += double(x[i]) * x[i];
        }
        if (energy > loudestEnergy) {
            loudestEnergy = energy;
            loudest = start;
        }
    }
    const auto maxLag = static_cast<std::size_t>(sampleRate / 100.0);
    return BackendTest::EstimatePitch(std::span(x).subspan(loudest, kWindow + maxLag + 1),
                                      sampleRate, 100.0, 1000.0);
}

std::filesystem::path FreshFolder() {
    const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
    const std::filesystem::path folder =
        std::filesystem::current_path() /
        (test.substr(0, test.find('/')) + "-" + std::to_string(std::hash<std::string>{}(test)));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

class SynthesizerServerRestart : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        const std::filesystem::path folder = FreshFolder();
        if (std::string_view(GetParam()) == "jack") {
            m_server = std::make_unique<CJackSoundServer>(folder);
        } else {
            m_server = std::make_unique<CPulseServer>(folder);
        }
        ASSERT_TRUE(BackendTest::WaitFor([&] { return m_server->Answers(); }, 15s));
    }

    std::unique_ptr<ISoundServer> m_server;
};

// Keys pressed and held while the output is away, handed over as a take's are, at their times:
// twelve thousand, more than the queue between the threads holds (8192 and 2048 waiting).
void PlayWhileAway(CFluidSynthPort& synth) {
    for (int burst = 0; burst < 4; ++burst) {
        for (int i = 0; i < 3000; ++i) {
            synth.SendShortMsgAt(0x403090 + (uint32_t(i % 24) << 8),
                                 SteadyNanoseconds() + synth.LookAhead());
        }
        std::this_thread::sleep_for(400ms);
    }
    for (const uint32_t word : kBendRangeFour) {
        synth.SendShortMsgAt(word, SteadyNanoseconds() + synth.LookAhead());
    }
}

} // namespace

TEST_P(SynthesizerServerRestart, TheOutputIsAwayWhileTheServerIsGoneAndPlaysAgainWithItsState) {
    const std::array<const char*, 1> drivers = {GetParam()};
    auto synth = CFluidSynthPort::Open(drivers);
    ASSERT_NE(synth, nullptr);
    ASSERT_EQ(synth->GetAudioDriver(), GetParam());
    const std::string soundFont = synth->GetSoundFont();
    ASSERT_TRUE(BackendTest::WaitFor([&] { return synth->LookAhead() > 0; }));
    EXPECT_EQ(synth->GetState(), IMidiPort::State::kOpen);
    synth->SendShortMsg(kBendUp);

    m_server->Kill();
    ASSERT_TRUE(
        BackendTest::WaitFor([&] { return synth->GetState() == IMidiPort::State::kAway; }, 10s));
    EXPECT_EQ(synth->GetReturnCount(), 0);
    PlayWhileAway(*synth);
    EXPECT_EQ(synth->GetState(), IMidiPort::State::kAway);

    m_server->Start();
    ASSERT_TRUE(BackendTest::WaitFor([&] { return m_server->Answers(); }, 15s));
    // Once the server answers, the output plays there again by itself (PulseAudio itself takes
    // the first write of a new stream 1.7 s after its start; bench/ measures the time, and the
    // bound leaves room for a busy machine).
    ASSERT_TRUE(
        BackendTest::WaitFor([&] { return synth->GetState() == IMidiPort::State::kOpen; }, 10s));
    EXPECT_EQ(synth->GetReturnCount(), 1);
    EXPECT_EQ(synth->GetSoundFont(), soundFont);
    ASSERT_TRUE(BackendTest::WaitFor([&] { return synth->LookAhead() > 0; }));
    m_server->Listen();
    if (auto* jack = dynamic_cast<CJackSoundServer*>(m_server.get())) {
        // Connected to the speakers again, as when it first opened.
        EXPECT_TRUE(BackendTest::WaitFor([&] { return jack->PlaybackConnections() > 0; }));
    }
    // What was played while away was dropped: it does not sound once the output is back, nor
    // has it filled the queue for what comes next.
    std::this_thread::sleep_for(500ms);
    EXPECT_LT(m_server->HeardPeak(), kHeardPeak);
    synth->SendShortMsgAt(kMiddleCOn, SteadyNanoseconds() + synth->LookAhead());
    EXPECT_TRUE(BackendTest::WaitFor([&] { return m_server->HeardPeak() > kHeardPeak; }));
    std::this_thread::sleep_for(1s);
    synth->SendShortMsg(kMiddleCOff);
    if (m_server->HearsEverySample()) {
        EXPECT_NEAR(EstimatePitch(m_server->Heard(), 48000.0), kBentMiddleC, 0.02 * kBentMiddleC);
    }
}

// PulseAudio just started takes the first write of a stream late, nearly two seconds here: an
// output that waits for it is not gone.
TEST_P(SynthesizerServerRestart, AnOutputWaitingForItsFirstWriteIsNotTakenForAway) {
    const std::array<const char*, 1> drivers = {GetParam()};
    auto synth = CFluidSynthPort::Open(drivers);
    ASSERT_NE(synth, nullptr);
    m_server->Listen();
    bool away = false;
    const bool heard = BackendTest::WaitFor(
        [&] {
            away = away || synth->GetState() == IMidiPort::State::kAway;
            synth->SendShortMsg(kMiddleCOn);
            return m_server->HeardPeak() > kHeardPeak;
        },
        10s);
    EXPECT_TRUE(heard);
    EXPECT_FALSE(away);
    EXPECT_EQ(synth->GetReturnCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Drivers, SynthesizerServerRestart, testing::Values("pulseaudio", "jack"));

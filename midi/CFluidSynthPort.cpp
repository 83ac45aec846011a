#include "midi/CFluidSynthPort.h"

#include "midi/JackServer.h"
#include "midi/ShortMessage.h"
#include "midi/SteadyTime.h"

#include <fluidsynth.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string_view>
#include <vector>

namespace {

// The largest of these is preferred: FluidR3 sounds better than the small TimGM6mb.
constexpr std::array<const char*, 5> kSoundFonts = {
    "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/soundfonts/FluidR3_GM.sf2",
    "/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/soundfonts/default.sf2"};

// The default gain of 0.2 is too quiet to play along with; 0.6 still leaves room for chords.
constexpr double kGain = 0.6;
constexpr double kSampleRate = 48000.0;
// 4 periods of 64 frames: about 5 ms of buffer at 48 kHz, the latency of a played key.
constexpr int kPeriodSize = 64;
constexpr int kPeriods = 4;
// Each voice keeps its own buffers; 256, FluidSynth's default, is twice what a player's two hands
// with the pedal and a take of sixteen channels sound at once.
constexpr int kPolyphony = 128;

// Reverb and chorus cost processor time on every period even when they only ring on silence.
// They are switched off once no voice has sounded for a while and what they give out has died
// below hearing (-100 dB); the wait lets a muted tail die away too. The next note switches them
// on again.
constexpr double kEffectsIdleSeconds = 3.0;
constexpr float kInaudiblePeak = 1e-5f;
// Frames rendered at a time through the effects' own buffers (reverb left and right, chorus
// left and right): FluidSynth's own block, so that a message sent ahead starts in the block
// that holds its time.
constexpr int kChunkFrames = 64;
constexpr int kEffectBuffers = 4;
constexpr int kBankSelect = 0;
// Channel 10 plays the drum kits, which FluidSynth keeps in bank 128.
constexpr int kDrumChannel = 9;
constexpr int kDrumBank = 128;

// A driver runs its callback every period (a few milliseconds); one that has not for this long
// has lost its server: PulseAudio's ends its thread when a write fails, JACK's stops being run
// when the server goes. A busy machine delays a callback by tens of milliseconds, not this.
constexpr std::chrono::milliseconds kWatchInterval{50};
constexpr std::chrono::milliseconds kSilentLimit{400};
// While away, a driver of the same name is tried this often; one that starts must ask for
// sound twice, its first write through, or it is given up and tried again. PulseAudio takes
// its first write of a stream on a server just started after 1.7 s.
constexpr std::chrono::milliseconds kRetryInterval{300};
constexpr std::chrono::milliseconds kFirstSoundLimit{3000};
constexpr uint64_t kFirstSoundCalls = 2;

// False once `stop` is requested.
bool Pause(const std::stop_token& stop, std::chrono::milliseconds time) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, time, [] { return false; });
    return !stop.stop_requested();
}

bool IsProgramChange(uint32_t word) {
    return (word & 0xF0) == 0xC0;
}

// Counted while a thread may hold FluidSynth's lock for long (reading samples, parsing a
// SoundFont), which the audio thread would otherwise wait for.
class LoadingFlag {
public:
    explicit LoadingFlag(std::atomic<int>& count, bool loading = true)
        : m_count(count), m_bLoading(loading) {
        if (m_bLoading) {
            ++m_count;
        }
    }
    ~LoadingFlag() {
        if (m_bLoading) {
            --m_count;
        }
    }
    LoadingFlag(const LoadingFlag&) = delete;
    LoadingFlag& operator=(const LoadingFlag&) = delete;

private:
    std::atomic<int>& m_count;
    bool m_bLoading;
};

// Reading the file through is most of a loading's time; FluidSynth's parsing is the rest.
constexpr int kReadPercent = 90;
constexpr std::size_t kReadChunkBytes = 1 << 20;

std::string FileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// Empty when the whole file could be read; reports its progress as it goes.
std::string ReadThrough(const std::string& path, const std::stop_token& stop,
                        std::atomic<int>& percent) {
    std::ifstream file(path, std::ios::binary);
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!file || error) {
        return "ファイルを読み込めません。";
    }
    std::vector<char> buffer(kReadChunkBytes);
    std::uintmax_t done = 0;
    while (done < size && !stop.stop_requested()) {
        file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto count = static_cast<std::uintmax_t>(file.gcount());
        if (count == 0) {
            return "ファイルを最後まで読み込めません。";
        }
        done += count;
        percent = static_cast<int>(std::min<std::uintmax_t>(done, size) * kReadPercent / size);
    }
    return {};
}

// Trying drivers that are missing on this machine fails loudly by design of FluidSynth; the
// program reports a missing sound through its own status instead, so only panics remain.
void QuietenLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level : {FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
            fluid_set_log_function(level, nullptr, nullptr);
        }
    });
}

// The directory where the user's sound servers keep their sockets.
std::filesystem::path RuntimeDirectory() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime) {
        return runtime;
    }
    return std::filesystem::path("/run/user") / std::to_string(getuid());
}

bool Exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// Trying a driver whose server or hardware is missing costs tens of milliseconds of the
// start-up; a driver is tried only where what it needs is there, or where the user's
// environment names a server the checks cannot see.
bool MayStart(std::string_view driver, bool jackServerSeen) {
    if (driver == "pipewire") {
        const char* remote = std::getenv("PIPEWIRE_REMOTE");
        const char* directory = std::getenv("PIPEWIRE_RUNTIME_DIR");
        return remote != nullptr || Exists((directory != nullptr ? std::filesystem::path(directory)
                                                                 : RuntimeDirectory()) /
                                           "pipewire-0");
    }
    if (driver == "pulseaudio") {
        return std::getenv("PULSE_SERVER") != nullptr ||
               Exists(RuntimeDirectory() / "pulse" / "native");
    }
    if (driver == "alsa") {
        const char* home = std::getenv("HOME");
        return Exists("/proc/asound/cards") || Exists("/etc/asound.conf") ||
               (home != nullptr && Exists(std::filesystem::path(home) / ".asoundrc"));
    }
    // FluidSynth's JACK driver may start a server of its own; a desktop without one is not given
    // a new sound server by a keyboard program.
    if (driver == "jack") {
        return jackServerSeen || IsJackServerRunning();
    }
    return true;
}

} // namespace

struct CFluidSynthPort::Engine {
    Engine() {
        settings = new_fluid_settings();
        fluid_settings_setnum(settings, "synth.gain", kGain);
        fluid_settings_setnum(settings, "synth.sample-rate", kSampleRate);
        fluid_settings_setint(settings, "synth.polyphony", kPolyphony);
        // The samples of the programs that channels choose are read as they are chosen (a
        // couple of milliseconds each), not the whole SoundFont at the start: a quarter of the
        // loading time and half the memory with TimGM6mb, far less with the large FluidR3.
        fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
        // GS style: controller 0 chooses the bank, as the GM SoundFonts number their variations.
        fluid_settings_setstr(settings, "synth.midi-bank-select", "gs");
        fluid_settings_setint(settings, "audio.period-size", kPeriodSize);
        fluid_settings_setint(settings, "audio.periods", kPeriods);
        fluid_settings_setstr(settings, "audio.jack.id", "Dulcora Synth");
        fluid_settings_setint(settings, "audio.jack.autoconnect", 1);
        synth = new_fluid_synth(settings);
    }
    ~Engine() {
        if (driver != nullptr) {
            delete_fluid_audio_driver(driver);
        }
        if (synth != nullptr) {
            delete_fluid_synth(synth);
        }
        delete_fluid_settings(settings);
    }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_audio_driver_t* driver = nullptr;
    std::array<std::array<float, kChunkFrames>, kEffectBuffers> effects{};
    std::array<std::array<float, kChunkFrames>, 2> dry{};
};

std::unique_ptr<CFluidSynthPort> CFluidSynthPort::Open(std::span<const char* const> audioDrivers,
                                                       bool jackServerSeen,
                                                       const std::string& soundFont,
                                                       std::string_view chosenDriver) {
    QuietenLog();
    std::unique_ptr<CFluidSynthPort> port(new CFluidSynthPort(std::make_unique<Engine>()));
    // The drivers are tried first: where none starts, the SoundFont is not worth loading.
    if (port->m_pEngine->synth == nullptr || !port->StartAudio(audioDrivers, jackServerSeen)) {
        return nullptr;
    }
    if (!chosenDriver.empty() && port->m_strDriver != chosenDriver) {
        port->m_strDriverNotice = "音声出力 " + AudioDrivers::Label(chosenDriver) +
                                  " を開始できませんでした。" +
                                  AudioDrivers::Label(port->m_strDriver) + " で再生しています。";
        port->m_strNotice = port->m_strDriverNotice;
    }
    if (!soundFont.empty() && !port->LoadSoundFont(soundFont)) {
        std::string reason = CheckSoundFontFile(soundFont);
        if (reason.empty()) {
            reason = "FluidSynth が読み込めませんでした。";
        }
        port->m_strNotice += "音色「" + FileName(soundFont) + "」を使えません: " + reason +
                             " 既定の音色で再生しています。";
    } else if (!soundFont.empty()) {
        return port;
    }
    if (!port->LoadSoundFont({})) {
        return nullptr;
    }
    return port;
}

std::unique_ptr<CFluidSynthPort> CFluidSynthPort::OpenWithoutAudio(const std::string& soundFont) {
    QuietenLog();
    std::unique_ptr<CFluidSynthPort> port(new CFluidSynthPort(std::make_unique<Engine>()));
    if (port->m_pEngine->synth == nullptr || !port->LoadSoundFont(soundFont)) {
        return nullptr;
    }
    return port;
}

CFluidSynthPort::CFluidSynthPort(std::unique_ptr<Engine> engine) : m_pEngine(std::move(engine)) {}

CFluidSynthPort::~CFluidSynthPort() {
    // The loading thread, then the audio thread stop first, while the engine and the state they
    // use are all there.
    if (m_loader.joinable()) {
        m_loader.request_stop();
        m_loader.join();
    }
    if (m_watch.joinable()) {
        m_watch.request_stop();
        m_watch.join();
    }
    DeleteDriver();
}

bool CFluidSynthPort::NewDriver(const std::string& name) {
    Engine& engine = *m_pEngine;
    if (name != "jack") {
        engine.driver = new_fluid_audio_driver2(engine.settings, RenderForDriver, this);
        return engine.driver != nullptr;
    }
    m_pJackDriver = CJackClients::Open([&](CJackClients::CEntry&) -> std::function<void()> {
        engine.driver = new_fluid_audio_driver2(engine.settings, RenderForDriver, this);
        if (engine.driver == nullptr) {
            return {};
        }
        return [&engine] {
            delete_fluid_audio_driver(engine.driver);
            engine.driver = nullptr;
        };
    });
    return m_pJackDriver != nullptr;
}

void CFluidSynthPort::DeleteDriver() {
    if (m_pJackDriver != nullptr) {
        m_pJackDriver->Close();
        m_pJackDriver.reset();
    } else if (m_pEngine->driver != nullptr) {
        delete_fluid_audio_driver(m_pEngine->driver);
        m_pEngine->driver = nullptr;
    }
}

bool CFluidSynthPort::StartAudio(std::span<const char* const> audioDrivers, bool jackServerSeen) {
    Engine& engine = *m_pEngine;
    for (const char* name : audioDrivers) {
        if (!MayStart(name, jackServerSeen)) {
            continue;
        }
        if (fluid_settings_setstr(engine.settings, "audio.driver", name) != FLUID_OK) {
            continue;
        }
        if (NewDriver(name)) {
            m_strDriver = name;
            m_watch = std::jthread([this](const std::stop_token& stop) { WatchAudio(stop); });
            return true;
        }
    }
    return false;
}

void CFluidSynthPort::WatchAudio(const std::stop_token& stop) {
    auto lastCalls = m_nRenderCalls.load();
    auto lastHeard = std::chrono::steady_clock::now();
    while (Pause(stop, kWatchInterval)) {
        const auto now = std::chrono::steady_clock::now();
        const auto calls = m_nRenderCalls.load();
        // A SoundFont's parsing may hold FluidSynth's lock, and the audio with it, for a while.
        if (calls != lastCalls || m_nLoading.load() != 0) {
            lastCalls = calls;
            lastHeard = now;
            continue;
        }
        // The driver opened first waits for its first write as one made again does.
        if (now - lastHeard < (calls < kFirstSoundCalls ? kFirstSoundLimit : kSilentLimit)) {
            continue;
        }
        m_bAway = true;
        DeleteDriver();
        // Senders hand everything over at once until the audio runs again.
        m_nRenderFrames = 0;
        if (!RestartAudio(stop)) {
            return;
        }
        lastCalls = m_nRenderCalls.load();
        lastHeard = std::chrono::steady_clock::now();
        // Back before counted, so that a watcher counting the return does not see it away.
        m_bAway = false;
        ++m_nReturns;
    }
}

bool CFluidSynthPort::RestartAudio(const std::stop_token& stop) {
    for (;;) {
        // Nobody else takes from the queue now: what is due plays into the channels' state,
        // and the queue does not fill up with messages whose time has passed.
        m_queue.PlayUntil(SteadyNanoseconds(), [this](const CTimedMessageQueue::Message& message) {
            return m_nLoading.load() == 0 && Play(message.word, false);
        });
        if (!Pause(stop, kRetryInterval)) {
            return false;
        }
        if (!MayStart(m_strDriver, false)) {
            continue;
        }
        const auto before = m_nRenderCalls.load();
        if (!NewDriver(m_strDriver)) {
            continue;
        }
        const auto deadline = std::chrono::steady_clock::now() + kFirstSoundLimit;
        while (m_nRenderCalls.load() - before < kFirstSoundCalls &&
               std::chrono::steady_clock::now() < deadline && Pause(stop, kWatchInterval / 5)) {
        }
        if (m_nRenderCalls.load() - before >= kFirstSoundCalls) {
            return true;
        }
        DeleteDriver();
    }
}

IMidiPort::State CFluidSynthPort::GetState() {
    return m_bAway.load() ? State::kAway : State::kOpen;
}

int CFluidSynthPort::GetReturnCount() {
    return m_nReturns.load();
}

bool CFluidSynthPort::LoadSoundFont(const std::string& soundFont) {
    std::vector<std::string> candidates;
    if (!soundFont.empty()) {
        if (!CheckSoundFontFile(soundFont).empty()) {
            return false;
        }
        candidates.push_back(soundFont);
    } else {
        candidates.assign(kSoundFonts.begin(), kSoundFonts.end());
        char* configured = nullptr;
        if (fluid_settings_dupstr(m_pEngine->settings, "synth.default-soundfont", &configured) ==
                FLUID_OK &&
            configured != nullptr) {
            candidates.emplace_back(configured);
            fluid_free(configured);
        }
    }
    std::error_code error;
    for (const std::string& path : candidates) {
        if (std::filesystem::is_regular_file(path, error) &&
            (m_nSoundFontId = fluid_synth_sfload(m_pEngine->synth, path.c_str(), 1)) !=
                FLUID_FAILED) {
            m_strSoundFont = path;
            // Reading the SoundFont leaves freed buffers of its size in the heap.
            malloc_trim(0);
            return true;
        }
    }
    return false;
}

std::string CFluidSynthPort::CheckSoundFontFile(const std::string& path) {
    std::error_code error;
    if (path.empty()) {
        return "ファイルが指定されていません。";
    }
    if (!std::filesystem::exists(path, error)) {
        return "ファイルが見つかりません。";
    }
    if (!std::filesystem::is_regular_file(path, error)) {
        return "ファイルではありません。";
    }
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || !std::ifstream(path, std::ios::binary)) {
        return "ファイルを読み込めません。";
    }
    if (size > kMaxSoundFontBytes) {
        return "4 GB を超えるファイルは SoundFont ではありません。";
    }
    if (fluid_is_soundfont(path.c_str()) == 0) {
        return "SoundFont (.sf2 / .sf3) の形式ではありません。";
    }
    return {};
}

bool CFluidSynthPort::StartLoading(const std::string& path) {
    {
        const std::lock_guard lock(m_loadMutex);
        if (m_loading.state != Loading::State::kIdle) {
            return false;
        }
        m_loading = {Loading::State::kLoading, path, 0, {}};
    }
    if (m_loader.joinable()) {
        m_loader.join();
    }
    m_nLoadPercent = 0;
    m_nReplacedId = m_nSoundFontId;
    m_bDeferring = true;
    m_loader =
        std::jthread([this, path](const std::stop_token& stop) { LoadOnThread(path, stop); });
    return true;
}

void CFluidSynthPort::LoadOnThread(const std::string& path, const std::stop_token& stop) {
    std::string reason = CheckSoundFontFile(path);
    if (reason.empty()) {
        reason = ReadThrough(path, stop, m_nLoadPercent);
    }
    if (reason.empty() && stop.stop_requested()) {
        reason = "読み込みを中止しました。";
    }
    int id = FLUID_FAILED;
    if (reason.empty()) {
        const LoadingFlag loading(m_nLoading);
        // On top of FluidSynth's stack, above the SoundFont in use, which sounds on while the
        // new one is parsed.
        id = fluid_synth_sfload(m_pEngine->synth, path.c_str(), 0);
        if (id == FLUID_FAILED) {
            reason = "FluidSynth が読み込めませんでした (壊れているか、対応していない内容です)。";
        } else {
            // Every channel takes its preset from the new SoundFont, reading its samples (an
            // .sf3 decodes them), which takes longer than the parsing; the old SoundFont's
            // voices ring on until they end, and FluidSynth frees it then.
            fluid_synth_sfunload(m_pEngine->synth, m_nReplacedId, 1);
        }
    }
    // The file's and the old SoundFont's buffers are freed in the heaps of this thread and of
    // the one that loaded the old one, which would stay resident.
    malloc_trim(0);
    const std::lock_guard lock(m_loadMutex);
    m_loading.state = reason.empty() ? Loading::State::kLoaded : Loading::State::kFailed;
    m_loading.reason = std::move(reason);
    m_nLoadedId = id;
}

ISoundFontPlayer::Loading CFluidSynthPort::PollLoading() {
    Loading told;
    int loadedId = FLUID_FAILED;
    {
        const std::lock_guard lock(m_loadMutex);
        told = m_loading;
        loadedId = m_nLoadedId;
        if (told.state == Loading::State::kLoading) {
            told.percent = m_nLoadPercent.load();
            return told;
        }
        m_loading = {};
    }
    if (told.state == Loading::State::kIdle) {
        return told;
    }
    m_loader.join();
    if (told.state == Loading::State::kLoaded) {
        m_nSoundFontId = loadedId;
        m_strSoundFont = told.path;
        m_strNotice = m_strDriverNotice;
        told.percent = 100;
    }
    return told;
}

int CFluidSynthPort::RenderForDriver(void* data, int frames, int /*nfx*/, float* /*fx*/[], int nout,
                                     float* out[]) {
    if (nout < 2) {
        return FLUID_FAILED;
    }
    // The blocks' times count from when the audio's cycle began, on the sender's clock.
    auto& port = *static_cast<CFluidSynthPort*>(data);
    ++port.m_nRenderCalls;
    const auto periodNs = static_cast<int64_t>(frames * 1e9 / port.GetSampleRate());
    port.RenderPlanar(frames, out[0], out[1],
                      port.m_cycleClock.Start(SteadyNanoseconds(), periodNs));
    return FLUID_OK;
}

void CFluidSynthPort::RenderPlanar(int frames, float* left, float* right, int64_t start) {
    Engine& engine = *m_pEngine;
    m_nRenderFrames = frames;
    const double rate = GetSampleRate();
    for (int done = 0; done < frames;) {
        const int count = std::min(kChunkFrames, frames - done);
        const auto blockEnd = start + static_cast<int64_t>((done + count) * 1e9 / rate);
        // The audio never waits: what cannot be played now waits for the next block, while the
        // user interface's thread reads samples from the SoundFont or holds the effects.
        m_queue.PlayUntil(blockEnd, [this](const CTimedMessageQueue::Message& message) {
            return m_nLoading.load() == 0 && Play(message.word, false);
        });
        std::array<float*, kEffectBuffers> effects{};
        for (std::size_t i = 0; i < effects.size(); ++i) {
            std::fill_n(engine.effects[i].begin(), count, 0.0f);
            effects[i] = engine.effects[i].data();
        }
        std::array<float*, 2> out = {left + done, right + done};
        fluid_synth_process(engine.synth, count, kEffectBuffers, effects.data(), 2, out.data());
        float peak = 0.0f;
        for (std::size_t i = 0; i < effects.size(); ++i) {
            float* channel = out[i % 2];
            for (int frame = 0; frame < count; ++frame) {
                const float sample = engine.effects[i][static_cast<std::size_t>(frame)];
                channel[frame] += sample;
                peak = std::max(peak, std::fabs(sample));
            }
        }
        NoteEffectsOutput(count, peak);
        done += count;
    }
}

void CFluidSynthPort::NoteEffectsOutput(int frames, float peak) {
    // Never waits: the audio thread tries again on its next period.
    std::unique_lock lock(m_effectsMutex, std::try_to_lock);
    if (!lock.owns_lock() || m_bEffectsIdle || m_nLoading.load() != 0) {
        return;
    }
    if (peak > kInaudiblePeak || fluid_synth_get_active_voice_count(m_pEngine->synth) > 0) {
        m_nQuietFrames = 0;
        return;
    }
    m_nQuietFrames += frames;
    if (static_cast<double>(m_nQuietFrames) >= kEffectsIdleSeconds * GetSampleRate()) {
        fluid_synth_reverb_on(m_pEngine->synth, -1, 0);
        fluid_synth_chorus_on(m_pEngine->synth, -1, 0);
        m_bEffectsIdle = true;
    }
}

void CFluidSynthPort::SendShortMsg(uint32_t word) {
    NoteBank(word);
    if (m_bDeferring) {
        if (m_loader.joinable() || !m_queue.IsDrained()) {
            m_queue.Send(word);
            return;
        }
        m_bDeferring = false;
    }
    // A program change reads its samples under FluidSynth's lock.
    const LoadingFlag loading(m_nLoading, IsProgramChange(word));
    Play(word, true);
}

int64_t CFluidSynthPort::LookAhead() const {
    const int frames = m_nRenderFrames.load();
    return frames > 0 ? static_cast<int64_t>(frames * 1e9 / GetSampleRate()) + kSenderLateWakeNs
                      : 0;
}

void CFluidSynthPort::SendShortMsgAt(uint32_t word, int64_t due) {
    NoteBank(word);
    // While a SoundFont loads, FluidSynth's lock is the loader's and the SoundFont in use is
    // about to go; the programs are all sent again once the new one sounds.
    if (IsProgramChange(word) && !m_loader.joinable()) {
        // The program's samples are read here, not by the audio thread when the change comes;
        // they stay in memory from then on.
        const LoadingFlag loading(m_nLoading);
        const int channel = static_cast<int>(word & 0x0F);
        const int program = static_cast<int>(word >> 8 & 0x7F);
        const int bank =
            channel == kDrumChannel ? kDrumBank : m_banks[static_cast<std::size_t>(channel)];
        if (fluid_synth_pin_preset(m_pEngine->synth, m_nSoundFontId, bank, program) != FLUID_OK) {
            // A bank that the SoundFont lacks falls back to the program of bank 0.
            fluid_synth_pin_preset(m_pEngine->synth, m_nSoundFontId, 0, program);
        }
    }
    m_queue.SendAt(word, due);
}

void CFluidSynthPort::NoteBank(uint32_t word) {
    if ((word & 0xF0) == 0xB0 && (word >> 8 & 0x7F) == kBankSelect) {
        m_banks[word & 0x0F] = static_cast<int>(word >> 16 & 0x7F);
    }
}

void CFluidSynthPort::WithdrawPending() {
    m_queue.Withdraw();
}

bool CFluidSynthPort::Play(uint32_t word, bool mayWait) {
    const ShortMessage message = ShortMessage::FromWord(word);
    if (message.size == 0) {
        return true;
    }
    fluid_synth_t* synth = m_pEngine->synth;
    const int channel = message.Channel();
    const int data1 = message.bytes[1];
    const int data2 = message.bytes[2];
    switch (message.Status() & 0xF0) {
    case 0x80:
        fluid_synth_noteoff(synth, channel, data1);
        break;
    case 0x90:
        // Without an output nothing renders, and the voices that notes start would never end
        // but fill the synthesizer; what they would play is not heard anyway.
        if (data2 > 0 && m_bAway.load()) {
            break;
        }
        if (data2 > 0) {
            // Under the lock the audio thread cannot switch the effects off between the check
            // and the voice's start.
            std::unique_lock lock(m_effectsMutex, std::defer_lock);
            if (mayWait) {
                lock.lock();
            } else if (!lock.try_lock()) {
                return false;
            }
            if (m_bEffectsMuted) {
                SetEffectsAudible(true);
            }
            if (m_bEffectsIdle) {
                fluid_synth_reverb_on(synth, -1, 1);
                fluid_synth_chorus_on(synth, -1, 1);
                m_bEffectsIdle = false;
            }
            m_nQuietFrames = 0;
            fluid_synth_noteon(synth, channel, data1, data2);
        } else {
            fluid_synth_noteoff(synth, channel, data1);
        }
        break;
    case 0xA0:
        fluid_synth_key_pressure(synth, channel, data1, data2);
        break;
    case 0xB0:
        fluid_synth_cc(synth, channel, data1, data2);
        break;
    case 0xC0:
        fluid_synth_program_change(synth, channel, data1);
        break;
    case 0xD0:
        fluid_synth_channel_pressure(synth, channel, data1);
        break;
    case 0xE0:
        fluid_synth_pitch_bend(synth, channel, data1 | (data2 << 7));
        break;
    }
    return true;
}

void CFluidSynthPort::Reset() {
    fluid_synth_t* synth = m_pEngine->synth;
    m_banks.fill(0);
    const LoadingFlag loading(m_nLoading);
    fluid_synth_system_reset(synth);
    // The reset cuts every voice, but its later steps put them into their release phase, which
    // wins: they would ring through their release, a second and more on a piano. Cutting them
    // once more after the reset silences them at the next period.
    fluid_synth_all_sounds_off(synth, -1);
    // The reset clears the delay lines of the reverb and the chorus but not the rest of their
    // state, which feeds them again: a tail up to -50 dB after full sends. The effects stay
    // muted until the next note, which hides what is left and lets it die away unheard.
    const std::lock_guard lock(m_effectsMutex);
    SetEffectsAudible(false);
}

void CFluidSynthPort::SetEffectsAudible(bool audible) {
    double reverbLevel = 0.0;
    double chorusLevel = 0.0;
    if (audible) {
        fluid_settings_getnum(m_pEngine->settings, "synth.reverb.level", &reverbLevel);
        fluid_settings_getnum(m_pEngine->settings, "synth.chorus.level", &chorusLevel);
    }
    fluid_synth_set_reverb_group_level(m_pEngine->synth, -1, reverbLevel);
    fluid_synth_set_chorus_group_level(m_pEngine->synth, -1, chorusLevel);
    m_bEffectsMuted = !audible;
}

void CFluidSynthPort::Render(std::span<float> interleaved) {
    Engine& engine = *m_pEngine;
    const std::size_t frames = interleaved.size() / 2;
    const int64_t start = SteadyNanoseconds();
    const double rate = GetSampleRate();
    for (std::size_t done = 0; done < frames;) {
        const std::size_t count = std::min<std::size_t>(kChunkFrames, frames - done);
        engine.dry[0].fill(0.0f);
        engine.dry[1].fill(0.0f);
        RenderPlanar(static_cast<int>(count), engine.dry[0].data(), engine.dry[1].data(),
                     start + static_cast<int64_t>(static_cast<double>(done) * 1e9 / rate));
        for (std::size_t frame = 0; frame < count; ++frame) {
            interleaved[2 * (done + frame)] = engine.dry[0][frame];
            interleaved[2 * (done + frame) + 1] = engine.dry[1][frame];
        }
        done += count;
    }
}

double CFluidSynthPort::GetSampleRate() const {
    double rate = 0.0;
    fluid_settings_getnum(m_pEngine->settings, "synth.sample-rate", &rate);
    return rate;
}

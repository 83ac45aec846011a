#pragma once

#include "midi/AudioDrivers.h"
#include "midi/CCycleClock.h"
#include "midi/CJackClients.h"
#include "midi/CTimedMessageQueue.h"
#include "midi/IMidiPort.h"
#include "midi/ISoundFontPlayer.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>

/// The built-in synthesizer: FluidSynth playing the SoundFont the user chose or the system's
/// General MIDI SoundFont.
class CFluidSynthPort : public IMidiPort, public ISoundFontPlayer {
public:
    /// Audio drivers tried in this order when the user chose none; the first that starts plays.
    static constexpr std::array<const char*, 4> kAudioDrivers = AudioDrivers::kAutomatic;
    /// Larger files are refused: a SoundFont's RIFF sizes count 32 bits.
    static constexpr std::uintmax_t kMaxSoundFontBytes = 0xFFFFFFFFu;

    /// The synthesizer playing through the first of `audioDrivers` that starts; nullptr when
    /// none starts or no SoundFont loads. `jackServerSeen`: the caller holds a client of a
    /// running JACK server, so that asking again, which costs tens of milliseconds, is not needed.
    /// `soundFont`: the user's SoundFont, the system's when it is empty or does not load;
    /// `chosenDriver`: the output the user chose, told when another one plays.
    static std::unique_ptr<CFluidSynthPort> Open(std::span<const char* const> audioDrivers,
                                                 bool jackServerSeen = false,
                                                 const std::string& soundFont = {},
                                                 std::string_view chosenDriver = {});
    /// The synthesizer without audio output, heard only through Render, playing `soundFont` or,
    /// when it is empty, the system's General MIDI SoundFont; nullptr when no SoundFont loads.
    static std::unique_ptr<CFluidSynthPort> OpenWithoutAudio(const std::string& soundFont = {});

    ~CFluidSynthPort() override;
    CFluidSynthPort(const CFluidSynthPort&) = delete;
    CFluidSynthPort& operator=(const CFluidSynthPort&) = delete;

    void SendShortMsg(uint32_t word) override;
    /// Stops every voice and sets every channel back to its start state; silent within a period.
    void Reset() override;
    /// What the audio renders at a time, and a margin for the sender waking late; 0 until the
    /// audio has run.
    int64_t LookAhead() const override;
    /// Starts the message in the 64-frame block that holds its time.
    void SendShortMsgAt(uint32_t word, int64_t due) override;
    void WithdrawPending() override;
    /// kAway from when the audio output stops being asked for sound (its server gone) until an
    /// output of the same driver, made anew, plays again.
    State GetState() override;
    int GetReturnCount() override;

    /// Fills `interleaved` with stereo frames (left, right, left, ...) of what sounds from now
    /// on, as if they were heard as they are rendered: a message sent ahead starts at its time
    /// in them.
    void Render(std::span<float> interleaved);
    double GetSampleRate() const;
    /// The audio driver that plays, empty without one.
    const std::string& GetAudioDriver() const { return m_strDriver; }
    /// The SoundFont that sounds.
    const std::string& GetSoundFont() const override { return m_strSoundFont; }
    bool StartLoading(const std::string& path) override;
    Loading PollLoading() override;
    const std::string& GetOpeningNotice() const override { return m_strNotice; }
    ISoundFontPlayer* SoundFontPlayer() override { return this; }
    /// Names the output that went, as the user chose it.
    std::string AwayNotice() override { return AudioDrivers::AwayNotice(m_strDriver); }

    /// Why `path` cannot be a SoundFont, in Japanese; empty when it may be one. Reads only the
    /// file's head.
    static std::string CheckSoundFontFile(const std::string& path);

private:
    struct Engine;

    explicit CFluidSynthPort(std::unique_ptr<Engine> engine);
    bool StartAudio(std::span<const char* const> audioDrivers, bool jackServerSeen);
    // Makes the driver of `name`; JACK's through the process's registry of JACK clients, which
    // closes it itself once its server has stopped and another client opens.
    bool NewDriver(const std::string& name);
    void DeleteDriver();
    // The watch's thread: once the driver stops asking for sound, deletes it and makes one of the
    // same name again and again until it plays, while it plays what is due into the synthesizer.
    void WatchAudio(const std::stop_token& stop);
    // The watch's thread, with no driver: a new one that asks for sound; false until it does.
    bool RestartAudio(const std::stop_token& stop);
    bool LoadSoundFont(const std::string& soundFont);
    // The loading thread: reads the file through, for the progress and so that FluidSynth,
    // which holds its lock while it parses, finds it in the page cache; then parses it.
    void LoadOnThread(const std::string& path, const std::stop_token& stop);
    void SetEffectsAudible(bool audible);
    static int RenderForDriver(void* data, int frames, int nfx, float* fx[], int nout,
                               float* out[]);
    /// Adds what sounds from `start` (steady-clock nanoseconds) on to `left` and `right`, and
    /// switches the effects off once idle.
    void RenderPlanar(int frames, float* left, float* right, int64_t start);
    void NoteEffectsOutput(int frames, float peak);
    /// False when `mayWait` is not set and the effects' lock is taken: the message waits.
    bool Play(uint32_t word, bool mayWait);
    // The user interface's thread: the bank that each channel's program changes choose from.
    void NoteBank(uint32_t word);

    // Before the engine: the audio thread takes from it until the engine is gone.
    CTimedMessageQueue m_queue;
    // The audio thread's own.
    CCycleClock m_cycleClock;
    std::atomic<int> m_nRenderFrames{0};
    // Counted by the driver's callbacks, for the watch.
    std::atomic<uint64_t> m_nRenderCalls{0};
    std::atomic<bool> m_bAway{false};
    std::atomic<int> m_nReturns{0};
    // Non-zero while a thread holds FluidSynth's lock for long: reading a program's samples or
    // parsing a SoundFont.
    std::atomic<int> m_nLoading{0};
    std::array<int, 16> m_banks{};
    int m_nSoundFontId = -1;
    std::unique_ptr<Engine> m_pEngine;
    // The jack driver's entry in the registry, which then deletes the driver.
    std::shared_ptr<CJackClients::CEntry> m_pJackDriver;
    std::string m_strDriver;
    std::string m_strSoundFont;
    /// Guards the effects' state between the user-interface thread and the audio thread.
    std::mutex m_effectsMutex;
    bool m_bEffectsMuted = false;
    bool m_bEffectsIdle = false;
    long m_nQuietFrames = 0;
    std::string m_strNotice;
    // The part of the notice that stays once a chosen SoundFont has loaded.
    std::string m_strDriverNotice;
    /// Guards m_loading and m_nLoadedId between the loading thread and the user interface's.
    std::mutex m_loadMutex;
    Loading m_loading;
    int m_nLoadedId = -1;
    // The SoundFont that the loading thread unloads once the new one is there.
    int m_nReplacedId = -1;
    std::atomic<int> m_nLoadPercent{0};
    // The user interface's thread: from the start of a loading until what it sent meanwhile
    // has been played, messages sent at once go through the queue, since FluidSynth holds its
    // lock while it parses the SoundFont and the window would wait for it.
    bool m_bDeferring = false;
    // Last: they stop, and are joined, before anything they use goes.
    std::jthread m_loader;
    // Owns the driver once it runs.
    std::jthread m_watch;
};

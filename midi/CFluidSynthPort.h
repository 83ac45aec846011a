#pragma once

#include "midi/CCycleClock.h"
#include "midi/CTimedMessageQueue.h"
#include "midi/IMidiPort.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>

/// The built-in synthesizer: FluidSynth playing the system's General MIDI SoundFont.
class CFluidSynthPort : public IMidiPort {
public:
    /// Audio drivers tried in this order; the first that starts plays.
    static constexpr std::array<const char*, 4> kAudioDrivers = {"pipewire", "pulseaudio", "alsa",
                                                                 "jack"};

    /// The synthesizer playing through the first of `audioDrivers` that starts; nullptr when
    /// none starts or no SoundFont loads. `jackServerSeen`: the caller holds a client of a
    /// running JACK server, so that asking again, which costs tens of milliseconds, is not needed.
    static std::unique_ptr<CFluidSynthPort> Open(std::span<const char* const> audioDrivers,
                                                 bool jackServerSeen = false);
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

    /// Fills `interleaved` with stereo frames (left, right, left, ...) of what sounds from now
    /// on, as if they were heard as they are rendered: a message sent ahead starts at its time
    /// in them.
    void Render(std::span<float> interleaved);
    double GetSampleRate() const;
    /// The audio driver that plays, empty without one.
    const std::string& GetAudioDriver() const { return m_strDriver; }
    /// The SoundFont that was loaded.
    const std::string& GetSoundFont() const { return m_strSoundFont; }

private:
    struct Engine;

    explicit CFluidSynthPort(std::unique_ptr<Engine> engine);
    bool StartAudio(std::span<const char* const> audioDrivers, bool jackServerSeen);
    bool LoadSoundFont(const std::string& soundFont);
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
    std::atomic<bool> m_bLoading{false};
    std::array<int, 16> m_banks{};
    int m_nSoundFontId = -1;
    std::unique_ptr<Engine> m_pEngine;
    std::string m_strDriver;
    std::string m_strSoundFont;
    /// Guards the effects' state between the user-interface thread and the audio thread.
    std::mutex m_effectsMutex;
    bool m_bEffectsMuted = false;
    bool m_bEffectsIdle = false;
    long m_nQuietFrames = 0;
};

#pragma once

#include "midi/IMidiSystem.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

/// A MIDI system for tests: named ports that record every word sent, in order, in one log.
class CCaptureMidiSystem : public IMidiSystem {
public:
    explicit CCaptureMidiSystem(std::vector<std::string> portNames = {});

    int GetPortCount() override;
    std::string GetPortName(int index) override;
    std::unique_ptr<IMidiPort> Open(int identifier) override;
    void SetSynthChoice(const std::string& soundFont, const std::string& audioDriver) override {
        synthSoundFont = soundFont;
        synthAudioDriver = audioDriver;
    }

    /// Every word sent through any port opened from this system.
    std::vector<uint32_t> words;
    /// In step with `words`: the time each was handed over for, -1 for one sent at once.
    std::vector<int64_t> dues;
    /// How long ahead of its time the ports opened from now on take a message; 0: never.
    int64_t lookAhead = 0;
    /// Called on each request to withdraw what was handed over ahead.
    std::function<void()> withdrawn;
    /// Resets of ports, in total.
    int resets = 0;
    /// Ports open now.
    int openPorts = 0;
    /// Identifier of the last successful open.
    int lastOpened = 0;
    /// While true, every open fails.
    bool failOpen = false;
    /// What the built-in synthesizer's ports offer of SoundFonts; none when null.
    ISoundFontPlayer* soundFontPlayer = nullptr;
    /// The last choice of the synthesizer's SoundFont and audio output.
    std::string synthSoundFont;
    std::string synthAudioDriver;

private:
    class CCapturePort;
    std::vector<std::string> m_portNames;
};

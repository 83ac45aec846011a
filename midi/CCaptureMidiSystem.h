#pragma once

#include "midi/IMidiSystem.h"

#include <cstdint>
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

    /// Every word sent through any port opened from this system.
    std::vector<uint32_t> words;
    /// Resets of ports, in total.
    int resets = 0;
    /// Ports open now.
    int openPorts = 0;
    /// Identifier of the last successful open.
    int lastOpened = 0;
    /// While true, every open fails.
    bool failOpen = false;

private:
    class CCapturePort;
    std::vector<std::string> m_portNames;
};

#pragma once

#include "midi/IMidiInputSystem.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

/// A MIDI input system for tests: named ports, and an open one that delivers what the test
/// queues for it.
class CScriptedMidiInputSystem : public IMidiInputSystem {
public:
    explicit CScriptedMidiInputSystem(std::vector<std::string> portNames = {});

    std::vector<std::string> ListPorts() override {
        ++lists;
        return portNames;
    }
    std::unique_ptr<IMidiInput> Open(const std::string& name) override;
    int WakeDescriptor() const override { return -1; }
    void Watch(bool on) override;
    /// While watching: true when `portNames` changed since the last call, as a system that is
    /// told of new ports would say.
    bool TakePortsChanged() override;

    /// Queues a message for the open port, stamped with `counter`.
    void Send(std::vector<uint8_t> bytes, int64_t counter = 0);

    std::vector<std::string> portNames;
    /// Messages waiting for the port open now.
    std::deque<MidiInputMessage> queue;
    /// The name of the port open now, or "".
    std::string openPort;
    /// Ports opened in total.
    int opens = 0;
    /// Listings asked for in total.
    int lists = 0;
    /// True while a missing port is watched for.
    bool watching = false;
    /// Ports opened while a watch was still open.
    int opensWhileWatching = 0;
    /// While true, the open port reports that it has gone.
    bool lost = false;
    /// Set: the open port tells once that its queue was full.
    bool dropped = false;
    /// While true, every open fails.
    bool failOpen = false;

private:
    class CScriptedInput;

    std::vector<std::string> m_watchedNames;
};

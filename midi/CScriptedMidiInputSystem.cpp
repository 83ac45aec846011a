/*
 * Plays the part of a MIDI input system from public fields that a test sets and reads. The open
 * input keeps no state of its own: it reads and changes the fields of its system, which must
 * therefore outlive it.
 */
#include "midi/CScriptedMidiInputSystem.h"

#include <algorithm>
#include <utility>

class CScriptedMidiInputSystem::CScriptedInput : public IMidiInput {
public:
    CScriptedInput(CScriptedMidiInputSystem& system, const std::string& name) : m_system(system) {
        m_system.openPort = name;
        m_system.lost = false;
        ++m_system.opens;
        m_system.opensWhileWatching += m_system.watching ? 1 : 0;
    }
    ~CScriptedInput() override {
        // Close the old input before opening the next, as CMidiIn does; in the other order this
        // would wipe the new port's name and queue.
        m_system.openPort.clear();
        m_system.queue.clear();
    }
    CScriptedInput(const CScriptedInput&) = delete;
    CScriptedInput& operator=(const CScriptedInput&) = delete;

    bool Read(MidiInputMessage& message) override {
        if (m_system.queue.empty()) {
            return false;
        }
        message = m_system.queue.front();
        m_system.queue.pop_front();
        return true;
    }
    bool IsLost() override { return m_system.lost; }
    bool TakeDropped() override { return std::exchange(m_system.dropped, false); }

private:
    CScriptedMidiInputSystem& m_system;
};

CScriptedMidiInputSystem::CScriptedMidiInputSystem(std::vector<std::string> names)
    : portNames(std::move(names)) {}

std::unique_ptr<IMidiInput> CScriptedMidiInputSystem::Open(const std::string& name) {
    // A refused open constructs no input, so the opens counter counts successes only.
    if (failOpen || std::find(portNames.begin(), portNames.end(), name) == portNames.end()) {
        return nullptr;
    }
    return std::make_unique<CScriptedInput>(*this, name);
}

void CScriptedMidiInputSystem::Watch(bool on) {
    watching = on;
    // Forgetting the names makes the first TakePortsChanged of a watch report true if there are
    // ports at all.
    m_watchedNames.clear();
}

bool CScriptedMidiInputSystem::TakePortsChanged() {
    if (!watching) {
        return true;
    }
    const bool changed = portNames != m_watchedNames;
    m_watchedNames = portNames;
    return changed;
}

void CScriptedMidiInputSystem::Send(std::vector<uint8_t> bytes, int64_t counter) {
    MidiInputMessage message;
    message.counter = counter;
    // Three bytes at most are kept: five given are cut to the first three, with size 3.
    message.size = static_cast<uint8_t>(std::min<std::size_t>(bytes.size(), 3));
    std::copy_n(bytes.begin(), message.size, message.bytes.begin());
    queue.push_back(message);
}

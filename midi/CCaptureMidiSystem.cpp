/*
 * Gives out ports that append what they are sent to the system's public logs, where a test reads
 * it back. Each port holds a reference to the system, which must outlive it: the port's destructor
 * still counts openPorts down.
 */
#include "midi/CCaptureMidiSystem.h"

class CCaptureMidiSystem::CCapturePort : public IMidiPort {
public:
    CCapturePort(CCaptureMidiSystem& system, ISoundFontPlayer* player)
        : m_system(system), m_lookAhead(system.lookAhead), m_pPlayer(player) {
        ++m_system.openPorts;
    }
    ~CCapturePort() override { --m_system.openPorts; }
    CCapturePort(const CCapturePort&) = delete;
    CCapturePort& operator=(const CCapturePort&) = delete;

    void SendShortMsg(uint32_t word) override { SendShortMsgAt(word, -1); }
    void Reset() override { ++m_system.resets; }
    int64_t LookAhead() const override { return m_lookAhead; }
    void SendShortMsgAt(uint32_t word, int64_t due) override {
        m_system.words.push_back(word);
        m_system.dues.push_back(due);
    }
    // What was handed over stays in the logs; an unset callback is skipped, since calling an empty
    // std::function throws.
    void WithdrawPending() override {
        if (m_system.withdrawn) {
            m_system.withdrawn();
        }
    }
    ISoundFontPlayer* SoundFontPlayer() override { return m_pPlayer; }

private:
    CCaptureMidiSystem& m_system;
    int64_t m_lookAhead;
    ISoundFontPlayer* m_pPlayer;
};

CCaptureMidiSystem::CCaptureMidiSystem(std::vector<std::string> portNames)
    : m_portNames(std::move(portNames)) {}

int CCaptureMidiSystem::GetPortCount() {
    return static_cast<int>(m_portNames.size());
}

std::string CCaptureMidiSystem::GetPortName(int index) {
    // at() throws std::out_of_range for a bad index, a negative one included, as the cast makes it
    // huge.
    return m_portNames.at(static_cast<std::size_t>(index));
}

std::unique_ptr<IMidiPort> CCaptureMidiSystem::Open(int identifier) {
    // With two ports the highest identifier accepted is 1.
    if (failOpen || identifier < kMapper || identifier >= GetPortCount()) {
        return nullptr;
    }
    lastOpened = identifier;
    return std::make_unique<CCapturePort>(*this, identifier == kMapper ? soundFontPlayer : nullptr);
}

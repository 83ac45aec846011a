#include "midi/CCaptureMidiSystem.h"

class CCaptureMidiSystem::CCapturePort : public IMidiPort {
public:
    explicit CCapturePort(CCaptureMidiSystem& system) : m_system(system) { ++m_system.openPorts; }
    ~CCapturePort() override { --m_system.openPorts; }
    CCapturePort(const CCapturePort&) = delete;
    CCapturePort& operator=(const CCapturePort&) = delete;

    void SendShortMsg(uint32_t word) override { m_system.words.push_back(word); }
    void Reset() override { ++m_system.resets; }

private:
    CCaptureMidiSystem& m_system;
};

CCaptureMidiSystem::CCaptureMidiSystem(std::vector<std::string> portNames)
    : m_portNames(std::move(portNames)) {}

int CCaptureMidiSystem::GetPortCount() {
    return static_cast<int>(m_portNames.size());
}

std::string CCaptureMidiSystem::GetPortName(int index) {
    return m_portNames.at(static_cast<std::size_t>(index));
}

std::unique_ptr<IMidiPort> CCaptureMidiSystem::Open(int identifier) {
    if (failOpen || identifier < kMapper || identifier >= GetPortCount()) {
        return nullptr;
    }
    lastOpened = identifier;
    return std::make_unique<CCapturePort>(*this);
}

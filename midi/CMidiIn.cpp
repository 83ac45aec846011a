#include "midi/CMidiIn.h"

CMidiIn::CMidiIn(IMidiInputSystem& system) : m_system(system) {}

bool CMidiIn::Open(const std::string& name) {
    Close();
    if (name.empty()) {
        return true;
    }
    m_pInput = m_system.Open(name);
    if (!m_pInput) {
        return false;
    }
    m_strName = name;
    return true;
}

void CMidiIn::Close() {
    if (!m_pInput) {
        return;
    }
    // The port is still open here: the handler may take what is queued before it ends the
    // held notes.
    if (m_onClosing) {
        m_onClosing();
    }
    m_pInput.reset();
    m_strName.clear();
}

bool CMidiIn::Read(MidiInputMessage& message) {
    return m_pInput && m_pInput->Read(message);
}

bool CMidiIn::IsLost() {
    return m_pInput && m_pInput->IsLost();
}

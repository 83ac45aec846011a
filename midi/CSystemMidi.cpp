#include "midi/CSystemMidi.h"

#include "midi/CFluidSynthPort.h"
#include "midi/CJackMidiPort.h"
#include "midi/CSenderThreadPort.h"

CSystemMidi::CSystemMidi() {
    for (const auto system : {CRtMidiPort::System::kAlsa, CRtMidiPort::System::kJack}) {
        for (std::string& name : CRtMidiPort::ListPorts(system)) {
            m_ports.push_back({system, std::move(name)});
        }
    }
}

int CSystemMidi::GetPortCount() {
    return static_cast<int>(m_ports.size());
}

std::string CSystemMidi::GetPortName(int index) {
    if (index < 0 || index >= GetPortCount()) {
        return {};
    }
    return m_ports[static_cast<std::size_t>(index)].name;
}

std::unique_ptr<IMidiPort> CSystemMidi::Open(int identifier) {
    if (identifier == kMapper) {
        return CFluidSynthPort::Open(CFluidSynthPort::kAudioDrivers);
    }
    if (identifier < 0 || identifier >= GetPortCount()) {
        return nullptr;
    }
    const Port& port = m_ports[static_cast<std::size_t>(identifier)];
    if (port.system == CRtMidiPort::System::kJack) {
        return CJackMidiPort::Open(port.name);
    }
    // RtMidi sends only at once: a thread of the port's own sends playback and clicks on time.
    std::unique_ptr<CRtMidiPort> alsa = CRtMidiPort::OpenAlsa(port.name);
    if (!alsa) {
        return nullptr;
    }
    return std::make_unique<CSenderThreadPort>(std::move(alsa));
}

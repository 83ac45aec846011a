#include "midi/CSystemMidiInput.h"

#include "midi/CAlsaMidiInput.h"
#include "midi/CJackMidiInput.h"
#include "midi/JackServer.h"

#include <algorithm>
#include <string_view>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

std::vector<std::string> OtherPorts(std::vector<std::string> names) {
    std::erase_if(names, CSystemMidiInput::IsOwnPort);
    return names;
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

CSystemMidiInput::CSystemMidiInput() : m_wakeDescriptor(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

CSystemMidiInput::~CSystemMidiInput() {
    if (m_wakeDescriptor >= 0) {
        close(m_wakeDescriptor);
    }
}

bool CSystemMidiInput::IsOwnPort(const std::string& name) {
    const std::string_view client = std::string_view(name).substr(0, name.find(':'));
    constexpr std::string_view kOwn = "Dulcora";
    return client == kOwn ||
           (client.starts_with(kOwn) && (client[kOwn.size()] == ' ' || client[kOwn.size()] == '-'));
}

std::vector<std::string> CSystemMidiInput::ListPorts() {
    std::vector<std::string> names = OtherPorts(CAlsaMidiInput::ListPorts());
    for (std::string& name : OtherPorts(ListJackMidiPorts(JackPortIsOutput))) {
        names.push_back(std::move(name));
    }
    return names;
}

std::unique_ptr<IMidiInput> CSystemMidiInput::Open(const std::string& name) {
    if (IsOwnPort(name)) {
        return nullptr;
    }
    if (Contains(CAlsaMidiInput::ListPorts(), name)) {
        return CAlsaMidiInput::Open(name, m_wakeDescriptor);
    }
    if (Contains(ListJackMidiPorts(JackPortIsOutput), name)) {
        return CJackMidiInput::Open(name, m_wakeDescriptor);
    }
    return nullptr;
}

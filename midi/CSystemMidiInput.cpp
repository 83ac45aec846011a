/*
 * Joins the ALSA and JACK inputs into one list of names and opens a port by looking its name up in
 * that list's two halves. While watching, a client of each system stays open and answers the
 * listings; otherwise each listing asks the systems afresh. One eventfd, made in the constructor,
 * is handed to the JACK watch and to every input opened. TakePortsChanged also renews a JACK watch
 * whose server has gone, so it has to be called repeatedly for a returning server to be noticed.
 */
#include "midi/CSystemMidiInput.h"

#include "midi/CAlsaMidiInput.h"
#include "midi/CJackMidiInput.h"
#include "midi/JackServer.h"

#include <algorithm>
#include <string_view>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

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
    // The watches write to the descriptor from threads of their own until they close.
    Watch(false);
    if (m_wakeDescriptor >= 0) {
        close(m_wakeDescriptor);
    }
}

bool CSystemMidiInput::IsOwnPort(const std::string& name) {
    // The client is what stands before the first colon, or the whole name without one. "Dulcora
    // In:x" and "Dulcora-01:x" are own ports, "Dulcorama:x" is not. Index 7 exists because an
    // exact match has already been accepted.
    const std::string_view client = std::string_view(name).substr(0, name.find(':'));
    constexpr std::string_view kOwn = "Dulcora";
    return client == kOwn ||
           (client.starts_with(kOwn) && (client[kOwn.size()] == ' ' || client[kOwn.size()] == '-'));
}

std::vector<std::string> CSystemMidiInput::AlsaPorts() {
    return m_pAlsaWatch ? m_pAlsaWatch->ListPorts() : CAlsaMidiInput::ListPorts();
}

std::vector<std::string> CSystemMidiInput::JackPorts() {
    // A watch whose server is gone cannot answer, so a probe client asks instead.
    if (m_pJackWatch && !m_pJackWatch->IsServerGone()) {
        return m_pJackWatch->ListPorts();
    }
    return ListJackMidiPorts(JackPortIsOutput);
}

std::vector<std::string> CSystemMidiInput::ListPorts() {
    std::vector<std::string> names = OtherPorts(AlsaPorts());
    for (std::string& name : OtherPorts(JackPorts())) {
        names.push_back(std::move(name));
    }
    return names;
}

std::unique_ptr<IMidiInput> CSystemMidiInput::Open(const std::string& name) {
    if (IsOwnPort(name)) {
        return nullptr;
    }
    // ALSA is asked first: a name present in both systems opens there.
    if (Contains(AlsaPorts(), name)) {
        return CAlsaMidiInput::Open(name, m_wakeDescriptor);
    }
    if (Contains(JackPorts(), name)) {
        return CJackMidiInput::Open(name, m_wakeDescriptor);
    }
    return nullptr;
}

void CSystemMidiInput::Watch(bool watching) {
    m_bWatching = watching;
    // Makes the first TakePortsChanged answer true, since ports that came before the watch opened
    // are not announced by it.
    m_bLookAgain = watching;
    if (watching) {
        m_pAlsaWatch = CAlsaPortWatch::Open();
        m_pJackWatch = CJackPortWatch::Open(m_wakeDescriptor);
    } else {
        m_pAlsaWatch.reset();
        m_pJackWatch.reset();
    }
}

bool CSystemMidiInput::TakePortsChanged() {
    if (!m_bWatching) {
        return true;
    }
    bool changed = std::exchange(m_bLookAgain, false);
    if (m_pAlsaWatch) {
        // TakeChanges stands first so that it runs even when changed is already true; otherwise
        // its news would be left over and reported again next time.
        changed = m_pAlsaWatch->TakeChanges() || changed;
    }
    if (m_pJackWatch && m_pJackWatch->IsServerGone()) {
        m_pJackWatch.reset();
    }
    if (!m_pJackWatch) {
        // Without a server the open fails at once and no client is made anywhere.
        m_pJackWatch = CJackPortWatch::Open(m_wakeDescriptor);
        changed = changed || m_pJackWatch != nullptr;
    } else {
        changed = m_pJackWatch->TakeChanges() || changed;
    }
    return changed;
}

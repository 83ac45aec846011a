#include "midi/CSystemMidi.h"

#include "midi/AudioDrivers.h"
#include "midi/CFluidSynthPort.h"
#include "midi/CJackMidiPort.h"
#include "midi/CRtMidiPort.h"
#include "midi/CSenderThreadPort.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// Closing a client unmaps the server's shared memory, which holds up the process's memory map
// while Qt still loads the window's libraries and fonts: it waits until the start-up is over.
constexpr auto kListingClientCloseDelay = std::chrono::seconds(1);

} // namespace

CSystemMidi::CSystemMidi() {
    for (std::string& name : CRtMidiPort::ListAlsaPorts()) {
        m_ports.push_back({System::kAlsa, std::move(name)});
    }
    m_pListingClient = CJackClient::Open(CJackMidiPort::kClientName);
    if (m_pListingClient != nullptr) {
        for (std::string& name : ListJackMidiPorts(m_pListingClient.get(), JackPortIsInput)) {
            m_ports.push_back({System::kJack, std::move(name)});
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
    // Later openings may come long after the listing, when that server may be gone.
    CJackClient listing = std::move(m_pListingClient);
    std::unique_ptr<IMidiPort> port;
    if (identifier == kMapper) {
        std::string soundFont;
        std::string audioDriver;
        {
            const std::lock_guard lock(m_choiceMutex);
            soundFont = m_strSoundFont;
            audioDriver = m_strAudioDriver;
        }
        const std::vector<const char*> drivers = AudioDrivers::Order(audioDriver);
        // A setting that names no output leaves the automatic order, with nothing to tell.
        const bool chosen = !audioDriver.empty() && audioDriver == drivers.front();
        bool jackServerSeen = false;
        if (const CJackClient::CUse use = listing.Use(); use.get() != nullptr) {
            jackServerSeen = IsJackClientConnected(use.get());
        }
        port = CFluidSynthPort::Open(drivers, jackServerSeen, soundFont,
                                     chosen ? audioDriver : std::string());
    } else if (identifier >= 0 && identifier < GetPortCount()) {
        const Port& chosen = m_ports[static_cast<std::size_t>(identifier)];
        if (chosen.system == System::kJack) {
            port = CJackMidiPort::Open(chosen.name, std::move(listing));
        } else if (std::unique_ptr<CRtMidiPort> alsa = CRtMidiPort::OpenAlsa(chosen.name)) {
            // RtMidi sends only at once: a thread of the port's own sends playback and clicks
            // on time.
            port = std::make_unique<CSenderThreadPort>(std::move(alsa));
        }
    }
    m_pListingClient = std::move(listing);
    ReleaseListingClient();
    return port;
}

void CSystemMidi::SetSynthChoice(const std::string& soundFont, const std::string& audioDriver) {
    const std::lock_guard lock(m_choiceMutex);
    m_strSoundFont = soundFont;
    m_strAudioDriver = audioDriver;
}

void CSystemMidi::ReleaseListingClient() {
    if (m_pListingClient != nullptr) {
        m_closing = std::jthread(
            [client = std::move(m_pListingClient)](const std::stop_token& stop) mutable {
                // The system's going cuts the wait short.
                std::mutex mutex;
                std::condition_variable_any wake;
                std::unique_lock lock(mutex);
                wake.wait_for(lock, stop, kListingClientCloseDelay, [] { return false; });
                client.reset();
            });
    }
}

#pragma once

#include "midi/IMidiSystem.h"
#include "midi/JackServer.h"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

/// The machine's real MIDI outputs: the built-in synthesizer and the system's ports, the ALSA
/// sequencer's before those of a running JACK server. The ports are listed once, at construction.
class CSystemMidi : public IMidiSystem {
public:
    CSystemMidi();

    int GetPortCount() override;
    std::string GetPortName(int index) override;
    std::unique_ptr<IMidiPort> Open(int identifier) override;
    void SetSynthChoice(const std::string& soundFont, const std::string& audioDriver) override;

    /// Lets go of the client that listed the JACK ports, for a system whose first opening is
    /// none: the first opening takes it, or lets it go, itself.
    void ReleaseListingClient();

private:
    enum class System { kAlsa, kJack };
    struct Port {
        System system;
        std::string name;
    };

    std::vector<Port> m_ports;
    // Set by the user interface's thread, read by an opening on another.
    std::mutex m_choiceMutex;
    std::string m_strSoundFont;
    std::string m_strAudioDriver;
    // Opening a JACK client and closing one cost tens of milliseconds each: the client that
    // listed the server's ports carries the port that the first opening chooses.
    CJackClient m_pListingClient;
    // Closes that client, when the first opening has no use for it, without holding the opening
    // or the start-up.
    std::jthread m_closing;
};

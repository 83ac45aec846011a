#include "app/CEarlySystemMidi.h"

#include "midi/CPendingPort.h"

#include <thread>

std::future<std::unique_ptr<CEarlySystemMidi>>
CEarlySystemMidi::Start(std::optional<int> identifier, const std::string& soundFont,
                        const std::string& audioDriver) {
    auto listed = std::make_shared<std::promise<std::unique_ptr<CEarlySystemMidi>>>();
    auto future = listed->get_future();
    // Detached: once it has opened the port the thread touches nothing of the system, and the
    // system's destructor waits for that.
    std::thread([listed, identifier, soundFont, audioDriver] {
        std::unique_ptr<CEarlySystemMidi> system(new CEarlySystemMidi);
        CEarlySystemMidi& self = *system;
        self.SetSynthChoice(soundFont, audioDriver);
        std::promise<std::unique_ptr<IMidiPort>> opened;
        std::promise<void> finished;
        self.m_earlyIdentifier = identifier;
        self.m_early = opened.get_future();
        self.m_finished = finished.get_future();
        listed->set_value(std::move(system));
        if (identifier) {
            opened.set_value(self.CSystemMidi::Open(*identifier));
        } else {
            self.ReleaseListingClient();
            opened.set_value(nullptr);
        }
        finished.set_value();
    }).detach();
    return future;
}

CEarlySystemMidi::~CEarlySystemMidi() {
    if (m_finished.valid()) {
        m_finished.wait();
    }
}

std::unique_ptr<IMidiPort> CEarlySystemMidi::Open(int identifier) {
    if (m_early.valid()) {
        if (m_earlyIdentifier == identifier) {
            // The window is shown while the port opens; what it sends meanwhile waits.
            return std::make_unique<CPendingPort>(std::move(m_early));
        }
        // Another port than the early one is closed before the new one opens, as at any change.
        m_early.get();
    }
    if (identifier == kMapper) {
        // Starting an audio output and loading a SoundFont take up to seconds; the window goes
        // on meanwhile, and what it sends waits for the synthesizer.
        return std::make_unique<CPendingPort>(std::async(
            std::launch::async, [this] { return CSystemMidi::Open(IMidiSystem::kMapper); }));
    }
    return CSystemMidi::Open(identifier);
}

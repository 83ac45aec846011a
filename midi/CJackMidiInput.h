#pragma once

#include "midi/CJackClient.h"
#include "midi/CMidiInputQueue.h"
#include "midi/IMidiInput.h"

#include <jack/jack.h>

#include <atomic>
#include <memory>
#include <string>

/// Dulcora's JACK MIDI input, connected to one output port of another program. Each event is
/// stamped in the process callback with the time of its own frame (the cycle's first frame
/// plus its offset), turned into the steady clock's nanoseconds: the counter of the sequencer's
/// clock. RtMidi would stamp a whole cycle with one time.
class CJackMidiInput : public IMidiInput {
public:
    /// Connects to `source` ("client:port"); nullptr without a server, the port or a connection.
    static std::unique_ptr<CJackMidiInput> Open(const std::string& source, int wakeDescriptor);

    ~CJackMidiInput() override;
    CJackMidiInput(const CJackMidiInput&) = delete;
    CJackMidiInput& operator=(const CJackMidiInput&) = delete;

    bool Read(MidiInputMessage& message) override;
    bool TakeDropped() override { return m_queue.TakeDropped(); }
    /// The source port was disconnected (also by its program leaving), the server stopped, or
    /// the server has gone on for two seconds without running the input.
    bool IsLost() override;

private:
    CJackMidiInput(std::string source, int wakeDescriptor);

    static int Process(jack_nframes_t frames, void* self);
    static void OnPortConnect(jack_port_id_t a, jack_port_id_t b, int connected, void* self);
    void OnServerStopped();
    bool IsStalled();

    CJackClient m_client;
    jack_port_t* m_pPort = nullptr;
    std::string m_source;
    CMidiInputQueue m_queue;
    std::atomic<bool> m_bServerGone{false};
    std::atomic<bool> m_bDisconnected{false};
    // The process thread's own: the stamp of the last event.
    int64_t m_nLastCounter = 0;
    std::atomic<uint64_t> m_nCycles{0};
    // The asker's own: the cycles counted at its last look, and the server's frame then.
    uint64_t m_nCyclesSeen = 0;
    jack_nframes_t m_nFrameSeen = 0;
};

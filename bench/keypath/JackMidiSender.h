// A JACK client with one MIDI output for the key baselines (bench_xlib_jack_keyboard,
// bench_qt_jack_keyboard), sending as RtMidi's JACK output does.
#pragma once

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <array>
#include <cstdio>

inline constexpr std::size_t kMessageSize = 3;

// A JACK client with one MIDI output connected to the destination; messages handed to Send
// leave at frame 0 of the next cycle, in their order.
class CJackMidiSender {
public:
    ~CJackMidiSender() {
        if (m_pClient != nullptr) {
            jack_deactivate(m_pClient);
            jack_client_close(m_pClient);
        }
        if (m_pRing != nullptr) {
            jack_ringbuffer_free(m_pRing);
        }
    }

    bool Open(const char* name, const char* destination) {
        jack_status_t status{};
        m_pClient = jack_client_open(name, JackNoStartServer, &status);
        if (m_pClient == nullptr) {
            std::fprintf(stderr, "cannot connect to the JACK server (status 0x%x)\n",
                         static_cast<unsigned>(status));
            return false;
        }
        m_pPort = jack_port_register(m_pClient, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        m_pRing = jack_ringbuffer_create(1024);
        if (m_pPort == nullptr || m_pRing == nullptr ||
            jack_set_process_callback(m_pClient, &CJackMidiSender::Process, this) != 0 ||
            jack_activate(m_pClient) != 0) {
            std::fprintf(stderr, "cannot set up the JACK MIDI output\n");
            return false;
        }
        if (jack_connect(m_pClient, jack_port_name(m_pPort), destination) != 0) {
            std::fprintf(stderr, "cannot connect to %s\n", destination);
            return false;
        }
        return true;
    }

    void Send(const std::array<unsigned char, kMessageSize>& message) {
        // The callback takes whole messages only, so a message goes in whole or not at all.
        if (jack_ringbuffer_write_space(m_pRing) >= kMessageSize) {
            jack_ringbuffer_write(m_pRing, reinterpret_cast<const char*>(message.data()),
                                  kMessageSize);
        }
    }

private:
    static int Process(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<CJackMidiSender*>(arg);
        void* buffer = jack_port_get_buffer(self->m_pPort, frames);
        jack_midi_clear_buffer(buffer);
        while (jack_ringbuffer_read_space(self->m_pRing) >= kMessageSize) {
            jack_midi_data_t* event = jack_midi_event_reserve(buffer, 0, kMessageSize);
            if (event == nullptr) {
                break;
            }
            jack_ringbuffer_read(self->m_pRing, reinterpret_cast<char*>(event), kMessageSize);
        }
        return 0;
    }

    jack_client_t* m_pClient = nullptr;
    jack_port_t* m_pPort = nullptr;
    jack_ringbuffer_t* m_pRing = nullptr;
};

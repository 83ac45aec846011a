/*
 * Keeps one sequencer client whose port receives the system's announcements, and boils them down
 * to a yes or no. Open builds the client and its subscription or gives nullptr; TakeChanges drains
 * the input and tells whether clients or ports moved; ListPorts walks the present clients and
 * ports through the same handle. The events' contents are not kept, so the names come from a fresh
 * listing.
 */
#include "midi/CAlsaPortWatch.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <filesystem>

namespace {

constexpr const char* kClientName = "Dulcora Watch";
// More announcements than this at once are a burst of their own: it counts as a change, and
// the rest is read at the next call.
constexpr int kMaxEventsPerCall = 1024;

struct ClientInfoFree {
    void operator()(snd_seq_client_info_t* info) const { snd_seq_client_info_free(info); }
};
struct PortInfoFree {
    void operator()(snd_seq_port_info_t* info) const { snd_seq_port_info_free(info); }
};

// The ports RtMidi lists as readable: MIDI, synthesizer or application ports that may be read
// and subscribed to.
bool IsReadable(const snd_seq_port_info_t* port) {
    const unsigned int type = snd_seq_port_info_get_type(port);
    const unsigned int kinds =
        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_SYNTH | SND_SEQ_PORT_TYPE_APPLICATION;
    const unsigned int caps = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
    // One matching type bit is enough, but both capabilities must be there: a port that may be
    // read but not subscribed to is left out.
    return (type & kinds) != 0 && (snd_seq_port_info_get_capability(port) & caps) == caps;
}

} // namespace

std::unique_ptr<CAlsaPortWatch> CAlsaPortWatch::Open() {
    std::error_code error;
    if (!std::filesystem::exists("/dev/snd/seq", error)) {
        return nullptr;
    }
    snd_seq_t* sequencer = nullptr;
    // Non-blocking, so that reading an empty input returns -EAGAIN at once; a blocking handle
    // would hold up TakeChanges until the next announcement.
    if (snd_seq_open(&sequencer, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) < 0) {
        return nullptr;
    }
    // Owned from here on, so the failure return below closes the sequencer through the destructor.
    std::unique_ptr<CAlsaPortWatch> watch(new CAlsaPortWatch(sequencer));
    snd_seq_set_client_name(sequencer, kClientName);
    // The port must be writable for announcements to be delivered to it; NO_EXPORT tells other
    // clients not to route to it.
    const int port = snd_seq_create_simple_port(sequencer, "Announcements",
                                                SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                                SND_SEQ_PORT_TYPE_APPLICATION);
    if (port < 0 || snd_seq_connect_from(sequencer, port, SND_SEQ_CLIENT_SYSTEM,
                                         SND_SEQ_PORT_SYSTEM_ANNOUNCE) < 0) {
        return nullptr;
    }
    return watch;
}

CAlsaPortWatch::~CAlsaPortWatch() {
    snd_seq_close(m_pSequencer);
}

bool CAlsaPortWatch::TakeChanges() {
    bool changed = false;
    for (int i = 0; i < kMaxEventsPerCall; ++i) {
        snd_seq_event_t* event = nullptr;
        const int result = snd_seq_event_input(m_pSequencer, &event);
        if (result == -ENOSPC) {
            // The input overflowed: what it dropped may have been a change.
            changed = true;
            continue;
        }
        // Usually -EAGAIN, the input being empty; any other error ends the call the same way, with
        // what was found so far.
        if (result < 0) {
            return changed;
        }
        if (event == nullptr) {
            continue;
        }
        switch (event->type) {
        case SND_SEQ_EVENT_CLIENT_START:
        case SND_SEQ_EVENT_CLIENT_EXIT:
        case SND_SEQ_EVENT_CLIENT_CHANGE:
        case SND_SEQ_EVENT_PORT_START:
        case SND_SEQ_EVENT_PORT_EXIT:
        case SND_SEQ_EVENT_PORT_CHANGE:
            changed = true;
            break;
        default:
            break;
        }
    }
    return true;
}

std::vector<std::string> CAlsaPortWatch::ListPorts() {
    std::vector<std::string> names;
    snd_seq_client_info_t* clientInfo = nullptr;
    snd_seq_port_info_t* portInfo = nullptr;
    if (snd_seq_client_info_malloc(&clientInfo) < 0) {
        return names;
    }
    const std::unique_ptr<snd_seq_client_info_t, ClientInfoFree> client(clientInfo);
    if (snd_seq_port_info_malloc(&portInfo) < 0) {
        return names;
    }
    const std::unique_ptr<snd_seq_port_info_t, PortInfoFree> port(portInfo);
    const int self = snd_seq_client_id(m_pSequencer);
    // -1 starts the query before the first client; each call then moves the info on to the next
    // higher number until none is left.
    snd_seq_client_info_set_client(client.get(), -1);
    while (snd_seq_query_next_client(m_pSequencer, client.get()) >= 0) {
        const int id = snd_seq_client_info_get_client(client.get());
        if (id == self || id == SND_SEQ_CLIENT_SYSTEM) {
            continue;
        }
        snd_seq_port_info_set_client(port.get(), id);
        // Set back for each client, or the query would go on from the previous client's last port
        // number.
        snd_seq_port_info_set_port(port.get(), -1);
        while (snd_seq_query_next_port(m_pSequencer, port.get()) >= 0) {
            if (IsReadable(port.get())) {
                names.push_back(std::string(snd_seq_client_info_get_name(client.get())) + ":" +
                                snd_seq_port_info_get_name(port.get()));
            }
        }
    }
    return names;
}

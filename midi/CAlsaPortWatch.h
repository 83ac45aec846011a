#pragma once

#include <memory>
#include <string>
#include <vector>

struct _snd_seq;

/// One ALSA sequencer client kept open and subscribed to the sequencer's announcements of
/// clients and ports that come and go, so that a port is looked for again only when something
/// changed, without a client made for each look.
class CAlsaPortWatch {
public:
    /// nullptr where there is no sequencer.
    static std::unique_ptr<CAlsaPortWatch> Open();

    ~CAlsaPortWatch();
    CAlsaPortWatch(const CAlsaPortWatch&) = delete;
    CAlsaPortWatch& operator=(const CAlsaPortWatch&) = delete;

    /// True when a client or a port has come, gone or changed since the last call.
    bool TakeChanges();
    /// The readable ports as this client sees them, named as CAlsaMidiInput names them
    /// ("client:port", without numbers).
    std::vector<std::string> ListPorts();

private:
    explicit CAlsaPortWatch(_snd_seq* sequencer) : m_pSequencer(sequencer) {}

    _snd_seq* m_pSequencer;
};

#pragma once

#include "midi/IMidiInput.h"

#include <memory>
#include <string>
#include <vector>

/// The readable MIDI ports of the machine, named as they are saved in the settings.
class IMidiInputSystem {
public:
    virtual ~IMidiInputSystem() = default;
    /// The ports that can be opened now, read anew at every call.
    virtual std::vector<std::string> ListPorts() = 0;
    /// Opens the port of that name; nullptr when it is missing or does not open.
    virtual std::unique_ptr<IMidiInput> Open(const std::string& name) = 0;
    /// A descriptor that turns readable when an open port has received something or has gone,
    /// to be read empty by the waiter; -1 when the system has none and must be polled.
    virtual int WakeDescriptor() const = 0;
    /// While `watching`, one client of each system stays open to hear of ports that come (the
    /// wake descriptor turns readable where the system tells at once), and listing asks them.
    virtual void Watch(bool watching) = 0;
    /// True when ports may have come since the last call, so that a missing port is worth
    /// looking for again; always true while not watching.
    virtual bool TakePortsChanged() = 0;
};

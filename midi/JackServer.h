#pragma once

#include "midi/CJackClient.h"

#include <jack/jack.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// True when a JACK server runs under the default server name (JACK_DEFAULT_SERVER or
/// "default"). Asks without ever starting a server.
bool IsJackServerRunning();

/// True while `client`'s server still answers it: one round trip, no new client.
bool IsJackClientConnected(jack_client_t* client);

/// Connections of the JACK port with the full name `port` ("client:port"), as `client` sees them.
int CountJackConnections(jack_client_t* client, const std::string& port);

/// Waits, at most a second, until `port` has more than `connectionsBefore` connections, and then
/// a few periods more: JACK drops what is sent before a new connection carries data.
void WaitForNewJackConnection(jack_client_t* client, const std::string& port,
                              int connectionsBefore);

/// Full names of the JACK MIDI ports with these flags (JackPortIsOutput: the readable ones), as
/// `client` sees them.
std::vector<std::string> ListJackMidiPorts(jack_client_t* client, unsigned long flags);
/// The same through a client of its own; none without a server.
std::vector<std::string> ListJackMidiPorts(unsigned long flags);

/// The steady clock's nanoseconds less JACK's microseconds (jack_get_time) in nanoseconds, for
/// carrying a time from one clock to the other. Safe in a process callback.
int64_t SteadyMinusJackNanoseconds();

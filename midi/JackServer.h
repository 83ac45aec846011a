#pragma once

/// True when a JACK server runs under the default server name (JACK_DEFAULT_SERVER or
/// "default"). Asks without ever starting a server.
bool IsJackServerRunning();

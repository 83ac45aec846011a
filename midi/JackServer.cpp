#include "midi/JackServer.h"

#include <jack/jack.h>

namespace {

void Silent(const char*) {}

} // namespace

bool IsJackServerRunning() {
    // libjack reports a missing server as an error on stderr; for this question it is an answer.
    const auto previousError = jack_error_callback;
    const auto previousInfo = jack_info_callback;
    jack_set_error_function(Silent);
    jack_set_info_function(Silent);
    jack_client_t* client = jack_client_open("Dulcora probe", JackNoStartServer, nullptr);
    jack_set_error_function(previousError);
    jack_set_info_function(previousInfo);
    if (client == nullptr) {
        return false;
    }
    jack_client_close(client);
    return true;
}

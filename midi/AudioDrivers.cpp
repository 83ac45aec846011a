/*
 * Turns the user's audio setting into a list of drivers to try without duplicates, and driver
 * names into texts for display.
 */
#include "midi/AudioDrivers.h"

#include <algorithm>

namespace AudioDrivers {

std::vector<const char*> Order(std::string_view setting) {
    std::vector<const char*> order;
    // The search skips the first entry, so the empty setting finds nothing and leaves the
    // automatic order as it is.
    const auto chosen = std::find_if(kChoices.begin() + 1, kChoices.end(),
                                     [&](const Choice& c) { return setting == c.setting; });
    if (chosen != kChoices.end()) {
        order.push_back(chosen->setting);
    }
    // "alsa" gives alsa, pipewire, pulseaudio, jack: the chosen driver is not added twice.
    for (const char* driver : kAutomatic) {
        if (std::find_if(order.begin(), order.end(), [&](const char* d) {
                return std::string_view(d) == driver;
            }) == order.end()) {
            order.push_back(driver);
        }
    }
    return order;
}

std::string Label(std::string_view driver) {
    // PipeWire is tried automatically but is no entry of kChoices, so the loop below would miss
    // it.
    if (driver == "pipewire") {
        return "PipeWire";
    }
    for (const Choice& choice : kChoices) {
        if (driver == choice.setting) {
            return choice.label;
        }
    }
    return std::string(driver);
}

std::string AwayNotice(std::string_view driver) {
    return "音声出力（" + Label(driver) + "）が停止しました。再開を待っています…";
}

} // namespace AudioDrivers

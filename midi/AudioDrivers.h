#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

/// The built-in synthesizer's audio outputs that the user may choose, by FluidSynth's names.
namespace AudioDrivers {

struct Choice {
    /// The value of the `AudioDriver` setting; "" for the automatic order.
    const char* setting;
    const char* label;
};

inline constexpr std::array<Choice, 4> kChoices = {{
    {"", "自動"},
    {"pulseaudio", "PulseAudio"},
    {"alsa", "ALSA"},
    {"jack", "JACK"},
}};

/// The automatic order: PipeWire, or its PulseAudio service or PulseAudio, then ALSA, then JACK.
inline constexpr std::array<const char*, 4> kAutomatic = {"pipewire", "pulseaudio", "alsa", "jack"};

/// The drivers to try for `setting`: the chosen one first, then the others in the automatic
/// order, so that an output that cannot start leaves the synthesizer on another. A setting that
/// names no choice is the automatic order.
std::vector<const char*> Order(std::string_view setting);

/// The label of the choice that `driver`, a name of FluidSynth, belongs to ("PipeWire" for
/// its own).
std::string Label(std::string_view driver);

/// For the status bar while the synthesizer's output `driver` (a name of FluidSynth) is away.
std::string AwayNotice(std::string_view driver);

} // namespace AudioDrivers

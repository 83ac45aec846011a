#pragma once

#include "settings/SaveResult.h"

#include <array>
#include <cstdint>
#include <string>

/// Sequencer state shared by the view, the display and the sequencer.
enum SeqState : int {
    SEQ_IDLE = 0,
    SEQ_RECORDING = 1,
    SEQ_PLAYING = 2,
    SEQ_CLOSING = 3,
};

/// The state of one MIDI channel; never persisted, every start begins with these defaults.
struct ChannelParams {
    int32_t program = 1;
    int32_t bankMsb = 0;
    int32_t bankLsb = 0;
    int32_t velocity = 100;
    int32_t volume = 100;
    int32_t reverb = 0;
    int32_t chorus = 0;
    int32_t pan = 64;
    int32_t pitchBend = 8192;
    int32_t keyShift = 0;
};

/// The one record of what Dulcora remembers (dulcora.ini) and of its run-time state.
/// Fields are named after their keys in the file; 8-bit fields keep the low byte, signed.
class CSettings {
public:
    /// Takes the process's current directory for the settings file, then loads it.
    CSettings();
    /// Uses `directory` in place of the current directory (tests, tools), then loads.
    explicit CSettings(const std::string& directory);

    /// Reads every key; a missing file, section, key or an empty value gives the default.
    void Load();
    /// Writes every key, keeping every other line of the file. The old file stays untouched
    /// when the write fails, and when a text holds a line break, a carriage return or NUL,
    /// which would split its line.
    SaveResult Save() const;

    std::string iniPath;
    int Device = 0;
    int8_t curChannel = 0;
    std::array<ChannelParams, 16> channels{};
    int MetroProg = 1;
    int Velocity = 60;
    int8_t MetroCh = 10;
    int8_t Tone = 31;
    int MetroOff = 0;
    int MetroAttack = 1;
    int8_t AttackVel = 100;
    int8_t AttackTone = 31;
    int Temp = 120;
    int8_t Beat = 4;
    int Base = 120;
    int8_t curBeat = 0;
    int curBar = 0;
    int DoubleRec = 0;
    int DispColor = 33023;
    std::string Path;
    int seqState = SEQ_IDLE;
    int LeftKey0 = 7;
    int LeftKey1 = 18;
    /// Non-zero: a click plays louder the lower it takes the key.
    int MouseVelocity = 0;
    /// 1 = the on-screen keys show the legends of the PC keys that play them.
    int ShowPcKeys = 0;
    /// The MIDI input's port name, "" for none.
    std::string InputDevice;
    /// The key map the PC keys play through: "" the standard two manuals, "tracker", "vp61",
    /// or the name of one of the user's maps.
    std::string KeyMap;
    /// How the on-screen keys name their notes: 0 none, 1 C D E, 2 ドレミ, 3 ハニホ, 4 Do Re Mi,
    /// 5 German; other values name none.
    int NoteNames = 0;
    /// The window's size in percent: 100, 150, 200, 250 or 300.
    int Zoom = 100;
    /// How the keys share out their notes: 0 all on the current channel, 1 split (notes below
    /// `SplitKey` on `SplitChannel`), 2 layer (every note on both channels).
    int SplitMode = 0;
    /// The note number at which the split's upper part begins.
    int SplitKey = 60;
    /// The second channel of a split or a layer, 1 to 16.
    int SplitChannel = 2;
    /// The built-in synthesizer's SoundFont file, "" for the first General MIDI font found.
    std::string SoundFont;
    /// The built-in synthesizer's audio output: "" tries them all, else "pulseaudio", "alsa" or
    /// "jack" first.
    std::string AudioDriver;
    /// The channel (1 to 16) whose sustain pedal the space bar holds down, 0 while it is up.
    /// Run-time state, never saved.
    int sustainChannel = 0;

    /// Longest `Path` kept from the file, in characters (code points) of its UTF-8 text.
    static constexpr std::size_t kMaxPathLength = 254;
    static constexpr const char* kFileName = "dulcora.ini";
};

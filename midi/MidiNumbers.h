#pragma once

// The status bytes and controller numbers of the channel messages Dulcora sends and records.
namespace MidiNumbers {

inline constexpr int kNoteOff = 0x80;
inline constexpr int kNoteOn = 0x90;
inline constexpr int kControlChange = 0xB0;
inline constexpr int kProgramChange = 0xC0;
inline constexpr int kPitchBend = 0xE0;

inline constexpr int kBankMsb = 0;
inline constexpr int kVolume = 7;
inline constexpr int kPan = 10;
inline constexpr int kBankLsb = 32;
inline constexpr int kSustain = 64;
inline constexpr int kReverb = 91;
inline constexpr int kChorus = 93;
inline constexpr int kAllSoundOff = 120;
inline constexpr int kAllNotesOff = 123;

} // namespace MidiNumbers

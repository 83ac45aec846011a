#pragma once

#include <array>

/// One General MIDI family: its name and the programs (1 to 128) it covers.
struct ProgramFamily {
    const char* name;
    int first;
    int last;
};

/// A note that may be the first key of a PC-keyboard manual.
struct NoteChoice {
    /// White-slot index of the on-screen keyboard (slot 0 is note 24).
    int whiteKey;
    const char* label;
};

/// Entry p - 1 names program p.
extern const std::array<const char*, 128> kProgramNames;
/// The sixteen families in program order, eight programs each.
extern const std::array<ProgramFamily, 16> kProgramFamilies;
/// The first keys a manual may start on, white slots 1 to 30 in order.
extern const std::array<NoteChoice, 30> kNoteChoices;

/// Row of kProgramFamilies holding `program`, or -1 outside 1 to 128.
int FindProgramFamily(int program);

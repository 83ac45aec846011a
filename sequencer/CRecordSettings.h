#pragma once

#include "settings/CSettings.h"

/// The recording, metronome and file settings as the sequencer uses them: read from the
/// settings record and clamped into the ranges of the Recording page, so that values from a
/// hand-edited file can neither divide by zero nor send a message on a channel that is none.
class CRecordSettings {
public:
    static CRecordSettings From(const CSettings& settings);

    /// Ticks per second, truncated, as the take's deltas count them.
    int TicksPerSecond() const { return Base * Temp / 60; }

    int Temp = 120;
    int Base = 120;
    int Beat = 4;
    bool DoubleRec = false;
    bool MetroOff = false;
    int MetroCh = 10;
    int Tone = 31;
    int Velocity = 60;
    bool MetroAttack = true;
    int AttackTone = 31;
    int AttackVel = 100;
};

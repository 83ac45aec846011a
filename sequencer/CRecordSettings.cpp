/*
 * Copies the settings into a record with every number clamped and every flag made a bool, leaving
 * the settings themselves unchanged.
 */
#include "sequencer/CRecordSettings.h"

#include <algorithm>

CRecordSettings CRecordSettings::From(const CSettings& settings) {
    CRecordSettings record;
    // Tempo and resolution multiply in TicksPerSecond: 120 and 120 give 240, and the upper limits
    // 480 * 480 / 60 = 3840.
    record.Temp = std::clamp(settings.Temp, 1, 480);
    record.Base = std::clamp(settings.Base, 1, 480);
    record.Beat = std::clamp<int>(settings.Beat, 1, 16);
    record.DoubleRec = settings.DoubleRec != 0;
    record.MetroOff = settings.MetroOff != 0;
    record.MetroCh = std::clamp<int>(settings.MetroCh, 1, 16);
    record.Tone = std::clamp<int>(settings.Tone, 1, 127);
    record.Velocity = std::clamp(settings.Velocity, 0, 127);
    record.MetroAttack = settings.MetroAttack != 0;
    record.AttackTone = std::clamp<int>(settings.AttackTone, 1, 127);
    record.AttackVel = std::clamp<int>(settings.AttackVel, 0, 127);
    return record;
}

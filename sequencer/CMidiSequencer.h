#pragma once

#include "display/IRepaintRequest.h"
#include "midi/CMidiOut.h"
#include "sequencer/CBeatGrid.h"
#include "sequencer/CEventList.h"
#include "sequencer/CRecordSettings.h"
#include "sequencer/CTickLine.h"
#include "sequencer/IClock.h"
#include "sequencer/IMessagePump.h"
#include "settings/CSettings.h"
#include "settings/SaveResult.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <string>

/// The recorder and player of the view: records the notes played against a metronome with a
/// one-bar count-in, plays the take back and saves it as a Standard MIDI File.
///
/// The loops run nested on the calling thread and return when they end; every pass does what
/// is due and then lets the message pump wait for the next event or the next due time.
/// `seqState` in the settings is the only coordination with the rest of the program.
class CMidiSequencer {
public:
    CMidiSequencer(CSettings& settings, IClock& clock, IMessagePump& pump);
    CMidiSequencer(const CMidiSequencer&) = delete;
    CMidiSequencer& operator=(const CMidiSequencer&) = delete;

    /// Records a new take, discarding the previous one; returns when the recording has been
    /// stopped or the program is closing.
    void StartRecording(IRepaintRequest& display, CMidiOut& out);
    /// Plays the take; returns when it has been played or stopped, or the program is closing.
    /// Does nothing without a take.
    void StartPlayback(IRepaintRequest& display, CMidiOut& out);
    /// Ends a recording or playback at its next pass. A recording's take is closed at once.
    void Stop();
    /// Makes a running loop return at once without touching the sequencer again.
    void Shutdown();

    /// Stores a note (velocity 0 for a release) while recording; channel 1 to 16, note and
    /// velocity 0 to 127 as sent to the device. Ignored otherwise.
    void RecordNote(int channel, int note, int velocity);
    /// Stores a channel message received at clock counter `counter` while recording, at the
    /// tick of that counter; a counter before the last entry's time stores it with delta 0.
    /// A note-on with velocity 0 is a release. Ignored otherwise.
    void RecordMessage(int status, int data1, int data2, int64_t counter);

    /// Writes the whole take to `path`, replacing the file only when everything was written.
    SaveResult SaveSmf(const std::string& path) const;
    /// The bytes that `SaveSmf` writes.
    void WriteSmf(std::string& out) const;

    bool HasTake() const { return m_bHasTake; }
    /// Entries of the finished take.
    uint32_t GetTakeLength() const { return m_nTakeLength; }
    /// While recording the entries stored; while playing the index of the next entry to play.
    uint32_t GetCount() const { return m_nCount; }
    const CEventList& GetEvents() const { return m_pEvents; }

private:
    int64_t MetronomeStep();
    int64_t PlayStep();
    void FollowSettings(const CRecordSettings& record, int64_t now);
    void SoundClick(const CRecordSettings& record);
    // Counts one beat; true when it begins a bar.
    bool AdvanceBeat(const CRecordSettings& record);
    void AppendAt(uint64_t tick, int status, int data1, int data2);
    void AppendEvent(uint32_t time, int status, int data1, int data2);
    void AppendChannelSetup(uint64_t tick);
    void CloseTake();
    void EndPlayback();

    IRepaintRequest* m_pDisplay = nullptr;
    CMidiOut* m_pMidiOut = nullptr;
    CEventList m_pEvents;
    uint32_t m_nCount = 0;
    uint32_t m_nTakeLength = 0;
    bool m_bHasTake = false;
    CSettings& m_settings;
    IClock& m_clock;
    IMessagePump& m_pump;
    CTickLine m_tickLine;
    CBeatGrid m_beatGrid;
    // Absolute tick of the last entry recorded, or of the next entry to play.
    uint64_t m_nEventTick = 0;
    // True from the start of a recording until its take is closed.
    bool m_bTakeOpen = false;
    // Notes of the take that are sounding, per channel, so that the take closes them.
    std::array<std::bitset<128>, 16> m_heldNotes{};
};

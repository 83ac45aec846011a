#pragma once

#include "display/IPlayedNotes.h"
#include "display/IRepaintRequest.h"
#include "midi/CMidiOut.h"
#include "sequencer/CBeatGrid.h"
#include "sequencer/CEventList.h"
#include "sequencer/CNoteHolds.h"
#include "sequencer/CPhraseCapture.h"
#include "sequencer/CRecordSettings.h"
#include "sequencer/CSustainPedals.h"
#include "sequencer/CTickLine.h"
#include "sequencer/IClock.h"
#include "sequencer/IMessagePump.h"
#include "settings/CSettings.h"
#include "settings/SaveResult.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

/// The recorder and player of the view: records the notes played against a metronome with a
/// one-bar count-in, plays the take back and saves it as a Standard MIDI File.
///
/// The loops run on the calling thread and return when they end; every pass does what is due
/// and then lets the message pump wait for the next event or the next due time. Loops never
/// nest: a start handled inside a loop's pumping, after a stop in the same pass, waits until
/// that loop has returned and then runs in its place. `seqState` in the settings is the only
/// coordination with the rest of the program.
class CMidiSequencer {
public:
    CMidiSequencer(CSettings& settings, IClock& clock, IMessagePump& pump);
    CMidiSequencer(const CMidiSequencer&) = delete;
    CMidiSequencer& operator=(const CMidiSequencer&) = delete;

    /// Records a new take, discarding the previous one; returns when the recording has been
    /// stopped or the program is closing. Called while a loop runs, the recording waits for
    /// that loop to return (when it has been stopped) and the call returns at once.
    void StartRecording(IRepaintRequest& display, CMidiOut& out);
    /// Plays the take; returns when it has been played or stopped, or the program is closing.
    /// Does nothing without a take. Called while a loop runs, it waits like `StartRecording`.
    void StartPlayback(IRepaintRequest& display, CMidiOut& out);
    /// Ends a recording or playback at its next pass, and drops a start that waits for it.
    /// A recording's take is closed at once.
    void Stop();
    /// Makes a running loop return at once without touching the sequencer again. The pedals
    /// that a playback has left down are lifted now, since its end will not come.
    void Shutdown();

    /// Stores a note (velocity 0 for a release) while recording; channel 1 to 16, note and
    /// velocity 0 to 127 as sent to the device. Kept in the phrase otherwise.
    void RecordNote(int channel, int note, int velocity);
    /// Stores a control change while recording; channel 1 to 16, controller and value 0 to 127.
    /// Kept in the phrase otherwise.
    void RecordControl(int channel, int controller, int value);
    /// Channel 1 to 16 has been silenced (all sound off): every note held on it, from any
    /// source, ends now in the take and in the phrase, once per hold. The later releases of
    /// those holds store nothing.
    void SilenceChannel(int channel);
    /// The pedals held down now, by whom; a take begins with those down at its downbeat.
    CSustainPedals& Pedals() { return m_pedals; }

    /// Makes `events`, timed in ticks of the settings' tempo and resolution, the take, replacing
    /// the current one; only while no loop runs. With double-speed recording on, their times
    /// are halved as a recording's are, since playback then halves them too. The take counts as
    /// saved until a recording replaces it.
    bool LoadTake(CEventList&& events);
    /// Makes the phrase last played outside a recording the take, unsaved; only while no loop
    /// runs. Nothing is sent. False when nothing is kept or the take cannot be made.
    bool TakePhrase();
    /// True while a phrase played outside a recording is kept.
    bool HasPhrase() const { return m_capture.HasPhrase(); }
    /// Called whenever a phrase comes to be kept or is dropped.
    void SetPhraseListener(std::function<void()> listener) {
        m_phraseListener = std::move(listener);
    }
    /// Receiver of the notes that playback sounds on the current channel; null tells nobody.
    void SetPlayedNotes(IPlayedNotes* playedNotes) { m_pPlayedNotes = playedNotes; }

    /// Stores a channel message received at clock counter `counter` while recording, at the
    /// tick of that counter; a counter before the last entry's time stores it with delta 0.
    /// A note-on with velocity 0 is a release. Kept in the phrase otherwise.
    void RecordMessage(int status, int data1, int data2, int64_t counter);

    /// Writes the whole take to `path`, replacing the file only when everything was written.
    SaveResult SaveSmf(const std::string& path);
    /// The bytes that `SaveSmf` writes.
    void WriteSmf(std::string& out) const;

    bool HasTake() const { return m_bHasTake; }
    /// True while a loop runs, or unwinds after a stop with a start waiting for it.
    bool IsRunning() const { return m_bLoopRunning; }
    /// A recorded take with entries that has not been saved since; a loaded take is saved.
    bool HasUnsavedTake() const { return m_bHasTake && !m_bTakeSaved && m_nTakeLength > 0; }
    /// Entries of the finished take.
    uint32_t GetTakeLength() const { return m_nTakeLength; }
    /// While recording the entries stored; while playing the index of the next entry to play.
    uint32_t GetCount() const { return m_nCount; }
    const CEventList& GetEvents() const { return m_pEvents; }

private:
    enum class LoopKind { kNone, kRecording, kPlayback };
    struct LoopStart {
        LoopKind kind = LoopKind::kNone;
        IRepaintRequest* display = nullptr;
        CMidiOut* out = nullptr;
    };

    void Start(const LoopStart& start);
    void RunRecording();
    void RunPlayback();
    int64_t MetronomeStep();
    int64_t PlayStep();
    void FollowSettings(const CRecordSettings& record, int64_t now);
    // A port that takes messages ahead gets each entry and click this long before its time, with
    // the time; 0 sends each at once when it is due.
    int64_t LookAhead() const;
    // The click of the beat due at `due`, or at once without it.
    void SoundClick(const CRecordSettings& record, std::optional<int64_t> due);
    // Ends the last click at once, so that no click is left sounding after the recording.
    void EndLastClick();
    // Counts one beat; true when it begins a bar.
    bool AdvanceBeat(const CRecordSettings& record);
    void AppendAt(uint64_t tick, int status, int data1, int data2);
    void AppendEvent(uint32_t time, int status, int data1, int data2);
    void AppendChannelSetup(uint64_t tick);
    void CloseTake();
    // Hands a message played at `counter` to the phrase capture, kept unless a recording runs.
    void CapturePlayed(int status, int data1, int data2, int64_t counter);
    void ReplaceTake(CEventList&& events, bool saved);
    static void HalveTimes(CEventList& events);
    void EndPlayback();
    void LiftPlayedPedals();
    // Index 0 to 15 of the channel that is played, whatever the record holds.
    /// The channels whose notes the keyboard shows: those the keys play on now.
    std::bitset<16> ShownChannels() const;
    void ShowPlayedNote(const SeqEvent& event);
    void ClearPlayedNotes();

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
    // The holds of the take's notes, so that the take releases those left at the stop.
    CNoteHolds m_heldNotes;
    // Channels whose sustain pedal is down in the take being recorded, so that the take lifts
    // them; and those a playback has put down, so that its end lifts them.
    std::bitset<16> m_heldPedals;
    std::bitset<16> m_playedPedals;
    // True once the next beat's click has been sent ahead of it.
    bool m_bClickAhead = false;
    // The status byte and note of the last click sent, which the next click or the stop ends:
    // an accented click on a note of its own would otherwise sound on.
    std::optional<std::pair<int, int>> m_lastClick;
    // The click sent before m_lastClick, which still sounds while m_lastClick waits ahead.
    std::optional<std::pair<int, int>> m_clickBefore;
    // The latest time that a playback entry was handed over ahead for.
    int64_t m_nLastHandedDue = 0;
    // True while a loop runs or unwinds; a start then waits in m_waitingStart.
    bool m_bLoopRunning = false;
    LoopStart m_waitingStart;
    bool m_bTakeSaved = false;
    IPlayedNotes* m_pPlayedNotes = nullptr;
    CSustainPedals m_pedals;
    // The channels whose notes the receiver shows, and those of them sounding on each: a key
    // stays lit while either channel of a layer still sounds it.
    std::bitset<16> m_shownChannels;
    std::array<std::bitset<128>, 16> m_shownNotes{};
    CPhraseCapture m_capture;
    std::function<void()> m_phraseListener;
};

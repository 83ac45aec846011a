#pragma once

#include "midi/IMidiInput.h"
#include "sequencer/CNoteRouting.h"

#include <array>
#include <bitset>
#include <cstdint>

class CMidiOut;
class CMidiSequencer;
class CSettings;
class IClock;
class INoteMarks;

/// The musical side of the MIDI input: plays what a keyboard sends where the routing sends the
/// PC keys' notes (the current channel, or with a split or a layer the second one too), each
/// with its channel's key shift and the velocity played, marks the keys of its notes and hands
/// every message with the time it arrived to the recorder.
///
/// Notes, controllers 1 (modulation) and 64 (the pedal), pitch bend and channel pressure pass;
/// everything else is dropped. The controllers, the bend and the pressure go to every channel
/// the notes may go to. A note ends on the channels and note numbers its note-ons went to.
class CMidiInputPath {
public:
    CMidiInputPath(CSettings& settings, CMidiOut& midiOut, CMidiSequencer& sequencer,
                   INoteMarks& marks, IClock& clock);

    void OnMessage(const MidiInputMessage& message);
    /// Ends every note still held from the input and releases its pedal, through the same path
    /// as their own note-offs would have taken; for when those can no longer arrive. The
    /// modulation and the bend it moved go back to 0 and to the panel's bend.
    void ReleaseAll();
    /// To be called after the current channel, the split or the layer may have changed: on the
    /// channels that the input's notes no longer go to, the modulation and the bend it moved go
    /// back as on ReleaseAll.
    void FollowCurrentChannel();

    /// Notes sounding now from the input.
    int HeldNotes() const { return m_nHeld; }

private:
    struct SentNote {
        int channel;
        int note;
    };
    /// The note-ons one incoming note became: none while it is silent.
    struct SentNotes {
        std::array<SentNote, 2> notes{};
        int count = 0;
    };

    void NoteOn(int inChannel, int note, int velocity, int64_t counter);
    void NoteOff(int inChannel, int note, int64_t counter);
    /// A channel message with its data on every routed channel, played and recorded.
    void Pass(int kind, int data1, int data2, int64_t counter);
    /// The input lets go of the pedal on every channel it holds down.
    void LiftPedal(int value, int64_t counter);
    void Send(int status, int data1, int data2, int64_t counter);
    /// Modulation 0 and the panel's bend on each channel where the input moved them, but for
    /// `kept` (bit 0 is channel 1), where its notes still go.
    void ResetControllers(int64_t counter, std::bitset<16> kept);

    CSettings& m_settings;
    CMidiOut& m_midiOut;
    CMidiSequencer& m_sequencer;
    INoteMarks& m_marks;
    IClock& m_clock;
    CNoteRouting m_routing;
    /// Where the note-ons of each incoming channel and note went, while it sounds.
    std::array<std::array<SentNotes, 128>, 16> m_sent{};
    /// Incoming notes sounding per note number, whatever their channel: the key's mark.
    std::array<uint8_t, 128> m_marked{};
    int m_nHeld = 0;
    /// Channels (bit 0 is channel 1) whose modulation or bend the input has moved.
    std::bitset<16> m_modulated;
    std::bitset<16> m_bent;
};

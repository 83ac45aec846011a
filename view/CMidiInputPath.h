#pragma once

#include "midi/IMidiInput.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>

class CMidiOut;
class CMidiSequencer;
class CSettings;
class IClock;
class INoteMarks;

/// The musical side of the MIDI input: plays what a keyboard sends on the current channel with
/// its key shift, as the PC keys are played, marks the keys of its notes and hands every
/// message with the time it arrived to the recorder.
///
/// Notes, controllers 1 (modulation) and 64 (the pedal), pitch bend and channel pressure pass;
/// everything else is dropped. A note ends on the channel and note number its note-on went to.
class CMidiInputPath {
public:
    CMidiInputPath(CSettings& settings, CMidiOut& midiOut, CMidiSequencer& sequencer,
                   INoteMarks& marks, IClock& clock);

    void OnMessage(const MidiInputMessage& message);
    /// Ends every note still held from the input and releases its pedal, through the same path
    /// as their own note-offs would have taken; for when those can no longer arrive. The
    /// modulation and the bend it moved go back to 0 and to the panel's bend.
    void ReleaseAll();
    /// To be called after the current channel may have changed: on the channels that the
    /// input's notes no longer go to, the modulation and the bend it moved go back as on
    /// ReleaseAll.
    void FollowCurrentChannel();

    /// Notes sounding now from the input.
    int HeldNotes() const { return m_nHeld; }

private:
    struct SentNote {
        int channel;
        int note;
    };

    void NoteOn(int inChannel, int note, int velocity, int64_t counter);
    void NoteOff(int inChannel, int note, int64_t counter);
    /// A channel message with its data on the current channel, played and recorded.
    void Pass(int kind, int data1, int data2, int64_t counter);
    /// The input lets go of the pedal on every channel it holds down.
    void LiftPedal(int value, int64_t counter);
    void Send(int status, int data1, int data2, int64_t counter);
    /// Modulation 0 and the panel's bend on each channel where the input moved them, but for
    /// `keptChannel` (1 to 16, 0 for none), where its notes still go.
    void ResetControllers(int64_t counter, int keptChannel);
    int CurrentChannel() const;

    CSettings& m_settings;
    CMidiOut& m_midiOut;
    CMidiSequencer& m_sequencer;
    INoteMarks& m_marks;
    IClock& m_clock;
    /// Where the note-on of each incoming channel and note went, while it sounds.
    std::array<std::array<std::optional<SentNote>, 128>, 16> m_sent{};
    /// Incoming notes sounding per note number, whatever their channel: the key's mark.
    std::array<uint8_t, 128> m_marked{};
    int m_nHeld = 0;
    /// Channels (bit 0 is channel 1) whose modulation or bend the input has moved.
    std::bitset<16> m_modulated;
    std::bitset<16> m_bent;
};

#pragma once

#include "display/INoteSink.h"
#include "settings/CSettings.h"

#include <functional>
#include <vector>

class CMidiOut;
class CMidiSequencer;

/// The musical core of the performance view: plays the keyboard's notes on the current channel
/// with its key shift and velocity, hands them to the recorder, and carries every value the
/// control panel changes to the current channel and out to the device. It also holds what is
/// played beside the notes: the velocity steps, the sustain pedal and the panic.
///
/// A note ends on the channel and note number its note-on went to. A channel silenced (a channel
/// change, a key shift change, the panic) ends the notes held on it; their keys' releases then
/// send and store nothing.
class CPerformance : public INoteSink {
public:
    CPerformance(CSettings& settings, CMidiOut& midiOut, CMidiSequencer& sequencer);

    void OnNoteOn(int note, std::optional<int> touchVelocity) override;
    void OnNoteOff(int note) override;
    /// The held keys' releases will not arrive, nor will the pedal's: it is lifted.
    void OnAllKeysReleased() override { ReleasePedal(); }

    /// Steps the current channel's velocity by `steps` times 8, within 1 to 127.
    void StepVelocity(int steps);
    /// The pedal goes down on the current channel; nothing when it is down already.
    void PressPedal();
    /// The pedal comes up on the channel it went down on; nothing when it is up.
    void ReleasePedal();
    bool IsPedalDown() const { return m_settings.sustainChannel != 0; }
    /// Pedal up, all notes off and all sound off on every channel; the pedal is up and every
    /// note held has ended afterwards. The caller clears the keyboard's marks.
    void Panic();
    /// Called after each change of the velocity or the pedal, so that they can be shown.
    void SetChangeListener(std::function<void()> listener) {
        m_changeListener = std::move(listener);
    }

    /// Bank select and program, volume, pitch bend, reverb, chorus and pan of one channel.
    void SendChannelState(int index);
    /// The current channel index, kept within 0 ... 15 whatever the record holds.
    int CurrentIndex() const;
    ChannelParams& Current();
    int CurrentVelocity() const;

    /// Lifts the pedal, leaves the current channel silenced and makes `index` current, sending
    /// its whole state.
    void SelectChannel(int index);
    void SetProgram(int program);
    void SetVolume(int volume);
    void SetPitchBend(int pitchBend);
    void SetReverb(int reverb);
    void SetChorus(int chorus);
    void SetPan(int pan);
    /// Notes held now would be released on another note number, so the channel is silenced.
    void SetKeyShift(int keyShift);

private:
    struct HeldNote {
        // The keyboard's note, and the channel (1 to 16) and note number it was sent on.
        int note;
        int channel;
        int key;
    };

    // All sound off on the channel (1 to 16), whose held notes end there.
    void SilenceChannel(int channel);
    void EndHolds(int channel);
    int MidiChannel() const { return CurrentIndex() + 1; }
    void SendPedal(int channel, int value);
    void NotifyChange();

    CSettings& m_settings;
    CMidiOut& m_midiOut;
    CMidiSequencer& m_sequencer;
    std::function<void()> m_changeListener;
    // One entry per hold: a note held by the mouse and a key has two.
    std::vector<HeldNote> m_held;
};

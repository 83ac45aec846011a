#pragma once

#include "display/INoteSink.h"
#include "sequencer/CNoteRouting.h"
#include "settings/CSettings.h"

#include <bitset>
#include <functional>
#include <optional>
#include <vector>

class CMidiOut;
class CMidiSequencer;

/// The musical core of the performance view: plays the keyboard's notes where the routing sends
/// them (the current channel, or with a split or a layer the second channel too), each with its
/// channel's key shift and velocity, hands them to the recorder, and carries every value the
/// control panel changes to the current channel and out to the device. It also holds what is
/// played beside the notes: the velocity steps, the sustain pedal and the panic.
///
/// A note ends on the channels and note numbers its note-ons went to. A channel silenced (a
/// channel change, a key shift change, a split or layer change, the panic) ends the notes held
/// on it; their keys' releases then send and store nothing there.
class CPerformance : public INoteSink {
public:
    CPerformance(CSettings& settings, CMidiOut& midiOut, CMidiSequencer& sequencer);

    void OnNoteOn(int note, std::optional<int> touchVelocity) override;
    void OnNoteOff(int note) override;
    /// The held keys' releases will not arrive, nor will the pedal's: it is lifted.
    void OnAllKeysReleased() override { ReleasePedal(); }

    /// Steps the current channel's velocity by `steps` times 8, within 1 to 127.
    void StepVelocity(int steps);
    /// The pedal goes down on the current channel, and on the second one while split or
    /// layered; nothing when it is down already.
    void PressPedal();
    /// The pedal comes up on the channels it went down on; nothing when it is up.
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

    /// Lifts the pedal, leaves the channels notes went to silenced and makes `index` current,
    /// sending its whole state.
    void SelectChannel(int index);
    /// To be called once the settings may have changed the split or the layer: when they have,
    /// the pedal comes up and the channels the notes went to until now are silenced. The first
    /// call only takes note of them.
    void FollowRouting();
    const CNoteRouting& Routing() const { return m_routing; }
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
        // The keyboard's note, the channel (1 to 16) and note number it was sent on, and the
        // hold it belongs to: a layered note is one hold sent twice.
        int note;
        int channel;
        int key;
        unsigned hold;
    };

    struct RoutingChoice {
        CNoteRouting::Mode mode;
        int splitKey;
        int secondChannel;
        bool operator==(const RoutingChoice&) const = default;
    };

    RoutingChoice Choice() const;
    // All sound off on the channel (1 to 16), whose held notes end there.
    void SilenceChannel(int channel);
    // Silences `channels` (bit 0 is channel 1) and every channel a note is held on.
    void SilenceHeldAnd(std::bitset<16> channels);
    void EndHolds(int channel);
    int MidiChannel() const { return CurrentIndex() + 1; }
    void SendPedal(int channel, int value);
    void NotifyChange();

    CSettings& m_settings;
    CMidiOut& m_midiOut;
    CMidiSequencer& m_sequencer;
    CNoteRouting m_routing;
    std::function<void()> m_changeListener;
    // One hold per press, one entry per channel it sounds on: a note held by the mouse and a
    // key is two holds.
    std::vector<HeldNote> m_held;
    unsigned m_nextHold = 0;
    // The channels (bit 0 is channel 1) the space bar's pedal went down on.
    std::bitset<16> m_pedalChannels;
    std::optional<RoutingChoice> m_followedRouting;
};

#pragma once

#include "display/INoteSink.h"
#include "settings/CSettings.h"

class CMidiOut;
class CMidiSequencer;

/// The musical core of the performance view: plays the keyboard's notes on the current channel
/// with its key shift and velocity, hands them to the recorder, and carries every value the
/// control panel changes to the current channel and out to the device.
class CPerformance : public INoteSink {
public:
    CPerformance(CSettings& settings, CMidiOut& midiOut, CMidiSequencer& sequencer);

    void OnNoteOn(int note) override;
    void OnNoteOff(int note) override;

    /// Bank select and program, volume, pitch bend, reverb, chorus and pan of one channel.
    void SendChannelState(int index);
    /// The current channel index, kept within 0 ... 15 whatever the record holds.
    int CurrentIndex() const;
    ChannelParams& Current();

    /// Leaves the current channel silenced and makes `index` current, sending its whole state.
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
    int MidiChannel() const { return CurrentIndex() + 1; }

    CSettings& m_settings;
    CMidiOut& m_midiOut;
    CMidiSequencer& m_sequencer;
};

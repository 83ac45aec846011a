#include "view/CPerformance.h"

#include "midi/CMidiOut.h"
#include "midi/MidiNumbers.h"
#include "sequencer/CMidiSequencer.h"

#include <algorithm>
#include <bitset>

CPerformance::CPerformance(CSettings& settings, CMidiOut& midiOut, CMidiSequencer& sequencer)
    : m_settings(settings), m_midiOut(midiOut), m_sequencer(sequencer) {}

int CPerformance::CurrentIndex() const {
    return std::clamp(static_cast<int>(m_settings.curChannel), 0, 15);
}

ChannelParams& CPerformance::Current() {
    return m_settings.channels[static_cast<std::size_t>(CurrentIndex())];
}

int CPerformance::CurrentVelocity() const {
    return m_settings.channels[static_cast<std::size_t>(CurrentIndex())].velocity;
}

void CPerformance::OnNoteOn(int note, std::optional<int> touchVelocity) {
    const ChannelParams& channel = Current();
    const int key = note + channel.keyShift;
    const int velocity =
        touchVelocity && m_settings.MouseVelocity != 0 ? *touchVelocity : channel.velocity;
    m_midiOut.NoteOn(MidiChannel(), key, velocity);
    m_sequencer.RecordNote(MidiChannel(), key, velocity);
    m_held.push_back({note, MidiChannel(), key});
}

void CPerformance::OnNoteOff(int note) {
    const auto held = std::find_if(m_held.begin(), m_held.end(),
                                   [note](const HeldNote& h) { return h.note == note; });
    if (held == m_held.end()) {
        return;
    }
    const HeldNote sent = *held;
    m_held.erase(held);
    m_midiOut.NoteOff(sent.channel, sent.key);
    m_sequencer.RecordNote(sent.channel, sent.key, 0);
}

void CPerformance::SilenceChannel(int channel) {
    m_midiOut.ChannelSoundOff(channel);
    EndHolds(channel);
}

void CPerformance::EndHolds(int channel) {
    std::erase_if(m_held, [channel](const HeldNote& h) { return h.channel == channel; });
    m_sequencer.SilenceChannel(channel);
}

void CPerformance::SendChannelState(int index) {
    const ChannelParams& channel = m_settings.channels[static_cast<std::size_t>(index)];
    const int number = index + 1;
    m_midiOut.SendProgram(number, channel.program, channel.bankMsb, channel.bankLsb);
    m_midiOut.SendVolume(number, channel.volume);
    m_midiOut.SendPitchBend(number, channel.pitchBend);
    m_midiOut.SendReverb(number, channel.reverb);
    m_midiOut.SendChorus(number, channel.chorus);
    m_midiOut.SendPan(number, channel.pan);
}

void CPerformance::StepVelocity(int steps) {
    constexpr int kStep = 8;
    ChannelParams& channel = Current();
    channel.velocity = std::clamp(channel.velocity + steps * kStep, 1, 127);
    NotifyChange();
}

void CPerformance::PressPedal() {
    if (IsPedalDown()) {
        return;
    }
    m_settings.sustainChannel = MidiChannel();
    if (m_sequencer.Pedals().Press(MidiChannel(), CSustainPedals::Source::SpaceBar)) {
        SendPedal(MidiChannel(), 127);
    }
    NotifyChange();
}

void CPerformance::ReleasePedal() {
    if (!IsPedalDown()) {
        return;
    }
    const int channel = m_settings.sustainChannel;
    m_settings.sustainChannel = 0;
    // A hardware pedal still down keeps the channel sustained.
    if (m_sequencer.Pedals().Release(channel, CSustainPedals::Source::SpaceBar)) {
        SendPedal(channel, 0);
    }
    NotifyChange();
}

void CPerformance::SendPedal(int channel, int value) {
    m_midiOut.SendSustain(channel, value);
    m_sequencer.RecordControl(channel, MidiNumbers::kSustain, value);
}

void CPerformance::Panic() {
    // The panic lifts every pedal itself; the take is told which came up.
    const std::bitset<16> down = m_sequencer.Pedals().Down();
    for (int channel = 1; channel <= 16; ++channel) {
        if (down[static_cast<std::size_t>(channel - 1)]) {
            m_sequencer.RecordControl(channel, MidiNumbers::kSustain, 0);
        }
    }
    m_sequencer.Pedals().Clear();
    m_settings.sustainChannel = 0;
    m_midiOut.Panic();
    for (int channel = 1; channel <= 16; ++channel) {
        EndHolds(channel);
    }
    NotifyChange();
}

void CPerformance::NotifyChange() {
    if (m_changeListener) {
        m_changeListener();
    }
}

void CPerformance::SelectChannel(int index) {
    ReleasePedal();
    SilenceChannel(MidiChannel());
    m_settings.curChannel = static_cast<int8_t>(std::clamp(index, 0, 15));
    SendChannelState(CurrentIndex());
    NotifyChange();
}

void CPerformance::SetProgram(int program) {
    ChannelParams& channel = Current();
    channel.program = program;
    m_midiOut.SendProgram(MidiChannel(), channel.program, channel.bankMsb, channel.bankLsb);
}

void CPerformance::SetVolume(int volume) {
    Current().volume = volume;
    m_midiOut.SendVolume(MidiChannel(), volume);
}

void CPerformance::SetPitchBend(int pitchBend) {
    Current().pitchBend = pitchBend;
    m_midiOut.SendPitchBend(MidiChannel(), pitchBend);
}

void CPerformance::SetReverb(int reverb) {
    Current().reverb = reverb;
    m_midiOut.SendReverb(MidiChannel(), reverb);
}

void CPerformance::SetChorus(int chorus) {
    Current().chorus = chorus;
    m_midiOut.SendChorus(MidiChannel(), chorus);
}

void CPerformance::SetPan(int pan) {
    Current().pan = pan;
    m_midiOut.SendPan(MidiChannel(), pan);
}

void CPerformance::SetKeyShift(int keyShift) {
    Current().keyShift = keyShift;
    SilenceChannel(MidiChannel());
}

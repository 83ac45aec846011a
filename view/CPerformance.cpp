/*
 * Turns key presses into note-ons on the channels the routing names and lists each one as a held
 * entry, so that the release reaches the same channels and keys even after the settings have
 * changed. Notes and pedal moves go both to the device and to the sequencer's recorder. A change
 * of channel, routing or key shift silences the channels concerned and drops their entries, so a
 * later key release finds nothing to send there. Pedal presses and releases are first reported to
 * the sequencer's pedal table, whose answer decides whether a message goes out.
 */
#include "view/CPerformance.h"

#include "midi/CMidiOut.h"
#include "midi/MidiNumbers.h"
#include "sequencer/CMidiSequencer.h"

#include <algorithm>
#include <bitset>

CPerformance::CPerformance(CSettings& settings, CMidiOut& midiOut, CMidiSequencer& sequencer)
    : m_settings(settings), m_midiOut(midiOut), m_sequencer(sequencer), m_routing(settings) {}

// A stored channel outside the range is read as the nearest one, 20 as 15 and -1 as 0; the setting
// itself stays as it is.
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
    const std::optional<int> played =
        m_settings.MouseVelocity != 0 ? touchVelocity : std::optional<int>{};
    // One number for the whole press: a note layered on two channels adds two entries with the
    // same hold, and one release ends both.
    const unsigned hold = m_nextHold++;
    for (const CNoteRouting::Destination& sent : m_routing.Resolve(note, played)) {
        m_midiOut.NoteOn(sent.channel, sent.key, sent.velocity);
        m_sequencer.RecordNote(sent.channel, sent.key, sent.velocity);
        m_held.push_back({note, sent.channel, sent.key, hold});
    }
}

void CPerformance::OnNoteOff(int note) {
    // Entries are appended in order, so the oldest hold of the note ends first: with note 60 in
    // holds 4 and 5, the first release ends 4 and the second 5. No entry means that the note's
    // channels were silenced meanwhile.
    const auto first = std::find_if(m_held.begin(), m_held.end(),
                                    [note](const HeldNote& h) { return h.note == note; });
    if (first == m_held.end()) {
        return;
    }
    const unsigned hold = first->hold;
    for (const HeldNote& sent : m_held) {
        if (sent.hold == hold) {
            m_midiOut.NoteOff(sent.channel, sent.key);
            m_sequencer.RecordNote(sent.channel, sent.key, 0);
        }
    }
    std::erase_if(m_held, [hold](const HeldNote& h) { return h.hold == hold; });
}

void CPerformance::SilenceChannel(int channel) {
    m_midiOut.ChannelSoundOff(channel);
    EndHolds(channel);
}

void CPerformance::EndHolds(int channel) {
    // Sends no note-offs, since the callers have already cut the sound on the device. A layered
    // note keeps its entry on the other channel, where its release still ends it.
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
    // One step up from 124 stops at 127, and one step down from there gives 119, not 124 again.
    channel.velocity = std::clamp(channel.velocity + steps * kStep, 1, 127);
    NotifyChange();
}

void CPerformance::PressPedal() {
    if (IsPedalDown()) {
        return;
    }
    m_settings.sustainChannel = MidiChannel();
    // Kept for the release, which must lift the pedal on these channels even if the routing names
    // others by then.
    m_pedalChannels = m_routing.Channels();
    for (int channel = 1; channel <= 16; ++channel) {
        if (m_pedalChannels[static_cast<std::size_t>(channel - 1)] &&
            m_sequencer.Pedals().Press(channel, CSustainPedals::Source::SpaceBar)) {
            SendPedal(channel, 127);
        }
    }
    NotifyChange();
}

void CPerformance::ReleasePedal() {
    if (!IsPedalDown()) {
        return;
    }
    m_settings.sustainChannel = 0;
    for (int channel = 1; channel <= 16; ++channel) {
        // A hardware pedal still down keeps the channel sustained.
        if (m_pedalChannels[static_cast<std::size_t>(channel - 1)] &&
            m_sequencer.Pedals().Release(channel, CSustainPedals::Source::SpaceBar)) {
            SendPedal(channel, 0);
        }
    }
    m_pedalChannels.reset();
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
    // The pedals that were down had to be copied before this, as the table no longer knows them
    // afterwards.
    m_sequencer.Pedals().Clear();
    m_settings.sustainChannel = 0;
    m_pedalChannels.reset();
    m_midiOut.Panic();
    for (int channel = 1; channel <= 16; ++channel) {
        // Only the entries and the sequencer's side are left to end here, because the device got
        // its panic once for all channels.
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
    // Asked for while curChannel still names the old channel; after the assignment below the
    // routing would answer for the new one.
    SilenceHeldAnd(m_routing.Channels());
    m_settings.curChannel = static_cast<int8_t>(std::clamp(index, 0, 15));
    SendChannelState(CurrentIndex());
    NotifyChange();
}

CPerformance::RoutingChoice CPerformance::Choice() const {
    return {m_routing.GetMode(), m_routing.SplitKey(), m_routing.SecondChannel()};
}

void CPerformance::FollowRouting() {
    const RoutingChoice now = Choice();
    if (!m_followedRouting) {
        m_followedRouting = now;
        return;
    }
    if (*m_followedRouting == now) {
        return;
    }
    // Rebuilt from the remembered choice, because m_routing already follows the new settings. With
    // index 0 current and a split whose second channel was 3, bits 0 and 2 are set.
    std::bitset<16> before;
    before.set(static_cast<std::size_t>(CurrentIndex()));
    if (m_followedRouting->mode != CNoteRouting::Mode::None) {
        before.set(static_cast<std::size_t>(m_followedRouting->secondChannel - 1));
    }
    // Stored before the calls below, which run the change listener: a listener that calls this
    // method again then finds nothing changed.
    m_followedRouting = now;
    ReleasePedal();
    SilenceHeldAnd(before);
    NotifyChange();
}

void CPerformance::SilenceHeldAnd(std::bitset<16> channels) {
    // Collected in full before anything is silenced, since SilenceChannel erases entries from
    // m_held.
    for (const HeldNote& held : m_held) {
        channels.set(static_cast<std::size_t>(held.channel - 1));
    }
    for (int channel = 1; channel <= 16; ++channel) {
        if (channels[static_cast<std::size_t>(channel - 1)]) {
            SilenceChannel(channel);
        }
    }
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

/*
 * Plays messages from a MIDI input on the output and hands what it sends to the sequencer with the
 * same counter, so that a recording matches what sounds. OnMessage sorts by status. Notes go
 * through the routing, and what each one sounded is remembered under its incoming channel and key,
 * so its note-off reaches the same destinations after a settings change. Controllers go to the
 * routed channels, and the bent and modulated marks tell which of them need putting back when a
 * channel is left.
 */
#include "view/CMidiInputPath.h"

#include "display/INoteMarks.h"
#include "midi/CMidiOut.h"
#include "midi/MidiNumbers.h"
#include "sequencer/CMidiSequencer.h"
#include "sequencer/IClock.h"
#include "settings/CSettings.h"

#include <algorithm>

namespace {

using namespace MidiNumbers;

constexpr int kModulation = 1;
constexpr int kChannelPressure = 0xD0;

} // namespace

CMidiInputPath::CMidiInputPath(CSettings& settings, CMidiOut& midiOut, CMidiSequencer& sequencer,
                               INoteMarks& marks, IClock& clock)
    : m_settings(settings), m_midiOut(midiOut), m_sequencer(sequencer), m_marks(marks),
      m_clock(clock), m_routing(settings) {}

void CMidiInputPath::OnMessage(const MidiInputMessage& message) {
    const int status = message.bytes[0];
    // Below 0x80 is a data byte, and from 0xF0 up are system messages, which carry no channel.
    if (status < 0x80 || status >= 0xF0) {
        return;
    }
    const int kind = status & 0xF0;
    const int channel = status & 0x0F;
    // A missing data byte counts as 0, and the mask keeps the key within the 128 entries of the
    // tables. Channels are 0 to 15 here but 1 to 16 in the routing and the output.
    const int data1 = message.size > 1 ? message.bytes[1] & 0x7F : 0;
    const int data2 = message.size > 2 ? message.bytes[2] & 0x7F : 0;
    switch (kind) {
    case kNoteOn:
        // MIDI lets a note-on with velocity 0 stand for a note-off: 0x93, 60, 0 releases key 60 of
        // input channel 3.
        if (data2 > 0) {
            NoteOn(channel, data1, data2, message.counter);
        } else {
            NoteOff(channel, data1, message.counter);
        }
        break;
    case kNoteOff:
        NoteOff(channel, data1, message.counter);
        break;
    case kControlChange:
        if (data1 == kModulation || data1 == kSustain) {
            Pass(kind, data1, data2, message.counter);
        }
        break;
    case kPitchBend:
    case kChannelPressure:
        Pass(kind, data1, data2, message.counter);
        break;
    default:
        break;
    }
}

void CMidiInputPath::NoteOn(int inChannel, int note, int velocity, int64_t counter) {
    // A second note-on before the note-off would leave the first without one, should the
    // channel or the key shift change in between.
    NoteOff(inChannel, note, counter);
    SentNotes& sent = m_sent[static_cast<std::size_t>(inChannel)][static_cast<std::size_t>(note)];
    for (const CNoteRouting::Destination& to : m_routing.Resolve(note, velocity)) {
        if (to.key < 0 || to.key > 127) {
            continue;
        }
        m_midiOut.NoteOn(to.channel, to.key, to.velocity);
        m_sequencer.RecordMessage(kNoteOn + to.channel - 1, to.key, to.velocity, counter);
        sent.notes[static_cast<std::size_t>(sent.count++)] = SentNote{to.channel, to.key};
    }
    // With no destination in range nothing sounded, so the key is neither counted nor marked, and
    // its note-off will do nothing.
    if (sent.count == 0) {
        return;
    }
    ++m_nHeld;
    // Marks are counted by incoming key across the input channels: key 60 held on two of them
    // stays marked until both let go.
    if (m_marked[static_cast<std::size_t>(note)]++ == 0) {
        m_marks.MarkNote(note, true);
    }
}

void CMidiInputPath::NoteOff(int inChannel, int note, int64_t counter) {
    SentNotes& sent = m_sent[static_cast<std::size_t>(inChannel)][static_cast<std::size_t>(note)];
    // Makes a release without a sounding note harmless, which NoteOn and ReleaseAll rely on when
    // they call this unconditionally.
    if (sent.count == 0) {
        return;
    }
    for (int i = 0; i < sent.count; ++i) {
        const SentNote& off = sent.notes[static_cast<std::size_t>(i)];
        m_midiOut.NoteOff(off.channel, off.note);
        // The release is recorded as a note-on with velocity 0.
        m_sequencer.RecordMessage(kNoteOn + off.channel - 1, off.note, 0, counter);
    }
    sent.count = 0;
    --m_nHeld;
    if (--m_marked[static_cast<std::size_t>(note)] == 0) {
        m_marks.MarkNote(note, false);
    }
}

void CMidiInputPath::Pass(int kind, int data1, int data2, int64_t counter) {
    // Values below 64 mean pedal up. They bypass the routed channels, since the pedal may still be
    // down on a channel no longer among them.
    if (kind == kControlChange && data1 == kSustain && data2 < 64) {
        LiftPedal(data2, counter);
        return;
    }
    const std::bitset<16> channels = m_routing.Channels();
    for (int channel = 1; channel <= 16; ++channel) {
        const auto index = static_cast<std::size_t>(channel - 1);
        if (!channels[index]) {
            continue;
        }
        if (kind == kControlChange && data1 == kSustain) {
            // Sent only when no other source (the space bar) holds the channel's pedal already.
            if (m_sequencer.Pedals().Press(channel, CSustainPedals::Source::MidiInput)) {
                Send(kind + channel - 1, data1, data2, counter);
            }
            continue;
        }
        if (kind == kPitchBend) {
            m_bent.set(index);
        } else if (kind == kControlChange && data1 == kModulation) {
            m_modulated.set(index);
        }
        Send(kind + channel - 1, data1, data2, counter);
    }
}

void CMidiInputPath::LiftPedal(int value, int64_t counter) {
    // Also on the channels the pedal went down on before a channel change; a channel that the
    // space bar holds down stays down.
    for (int channel = 1; channel <= 16; ++channel) {
        if (m_sequencer.Pedals().Release(channel, CSustainPedals::Source::MidiInput)) {
            Send(kControlChange + channel - 1, kSustain, value, counter);
        }
    }
}

void CMidiInputPath::Send(int status, int data1, int data2, int64_t counter) {
    // The status goes in the lowest byte: 0xB0, 1, 64 becomes 0x4001B0.
    m_midiOut.SendShortMsg(static_cast<uint32_t>(status | data1 << 8 | data2 << 16));
    m_sequencer.RecordMessage(status, data1, data2, counter);
}

// Ends everything under one time stamp; the empty set keeps no channel from being reset.
void CMidiInputPath::ReleaseAll() {
    const int64_t now = m_clock.Now();
    for (int channel = 0; channel < 16; ++channel) {
        for (int note = 0; note < 128; ++note) {
            NoteOff(channel, note, now);
        }
    }
    LiftPedal(0, now);
    ResetControllers(now, {});
}

// Resets only channels that have left the routing. Held notes sound on until their own note-offs.
void CMidiInputPath::FollowCurrentChannel() {
    ResetControllers(m_clock.Now(), m_routing.Channels());
}

void CMidiInputPath::ResetControllers(int64_t counter, std::bitset<16> kept) {
    for (int channel = 1; channel <= 16; ++channel) {
        const auto index = static_cast<std::size_t>(channel - 1);
        if (kept[index]) {
            continue;
        }
        if (m_modulated[index]) {
            Send(kControlChange + channel - 1, kModulation, 0, counter);
        }
        if (m_bent[index]) {
            // The bend returns to the channel's own setting, not to the centre. The 14-bit value
            // is split into 7-bit halves, low first: 8292 is sent as 100 and 64.
            const int bend = std::clamp(m_settings.channels[index].pitchBend, 0, 0x3FFF);
            Send(kPitchBend + channel - 1, bend & 0x7F, bend >> 7, counter);
        }
        // Clearing the marks keeps a later call from sending the same resets again.
        m_modulated.reset(index);
        m_bent.reset(index);
    }
}

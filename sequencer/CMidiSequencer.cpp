#include "sequencer/CMidiSequencer.h"

#include "midi/MidiNumbers.h"
#include "sequencer/CChannelSetup.h"
#include "sequencer/CNoteRouting.h"
#include "sequencer/CSmfWriter.h"
#include "settings/CAtomicFile.h"

#include <algorithm>
#include <limits>

using namespace MidiNumbers;

CMidiSequencer::CMidiSequencer(CSettings& settings, IClock& clock, IMessagePump& pump)
    : m_settings(settings), m_clock(clock), m_pump(pump), m_capture(clock.Frequency()) {}

void CMidiSequencer::StartRecording(IRepaintRequest& display, CMidiOut& out) {
    Start({LoopKind::kRecording, &display, &out});
}

void CMidiSequencer::StartPlayback(IRepaintRequest& display, CMidiOut& out) {
    Start({LoopKind::kPlayback, &display, &out});
}

void CMidiSequencer::Start(const LoopStart& start) {
    if (m_bLoopRunning) {
        // Handled inside a loop's pumping: a loop started here would run inside that one. After
        // a stop in the same pass the start waits until the stopped loop has returned; the
        // first start wins, as a second would find the first one running.
        if (m_settings.seqState == SEQ_IDLE && m_waitingStart.kind == LoopKind::kNone) {
            m_waitingStart = start;
        }
        return;
    }
    // A pumped event may destroy this object (the main window closing): after each loop only
    // this local is read until it is clear that the program is not closing. Nothing leaves
    // closing, so the flag left set then never matters.
    CSettings& settings = m_settings;
    m_bLoopRunning = true;
    LoopStart next = start;
    while (next.kind != LoopKind::kNone) {
        m_waitingStart = {};
        m_pDisplay = next.display;
        m_pMidiOut = next.out;
        if (next.kind == LoopKind::kRecording) {
            RunRecording();
        } else {
            RunPlayback();
        }
        if (settings.seqState == SEQ_CLOSING) {
            return;
        }
        next = m_waitingStart;
    }
    m_bLoopRunning = false;
}

void CMidiSequencer::RunRecording() {
    if (!m_pEvents.Reset()) {
        return;
    }
    m_nCount = 0;
    m_nTakeLength = 0;
    m_bHasTake = true;
    m_bTakeSaved = false;
    m_bTakeOpen = true;
    m_heldNotes.Clear();
    m_heldPedals.reset();
    // What is played now goes into the take; the phrase before it is no longer the last one.
    if (m_capture.HasPhrase()) {
        m_capture.Forget();
        if (m_phraseListener) {
            m_phraseListener();
        }
    }
    // Notes of the count-in count from the start of the recording.
    m_nEventTick = 0;
    m_settings.curBar = 0;
    m_settings.curBeat = 0;
    m_settings.seqState = SEQ_RECORDING;
    const CRecordSettings record = CRecordSettings::From(m_settings);
    const int64_t now = m_clock.Now();
    m_tickLine.Start(now, m_clock.Frequency(), record.TicksPerSecond(), record.DoubleRec);
    m_beatGrid.Start(now, m_clock.Frequency(), record.Temp);
    m_bClickAhead = false;
    m_lastClick.reset();
    m_clickBefore.reset();
    m_pDisplay->RequestRepaint();

    // A pumped event may destroy this object (the main window closing). After each one only
    // these locals are read until it is clear that the program is not closing.
    CSettings& settings = m_settings;
    IMessagePump& pump = m_pump;
    while (settings.seqState == SEQ_RECORDING) {
        const int64_t due = MetronomeStep();
        pump.Pump(due);
        if (settings.seqState == SEQ_CLOSING) {
            return;
        }
    }
    // A click sent ahead of the stop does not sound after it.
    m_pMidiOut->WithdrawPending();
    EndLastClick();
    if (m_bTakeOpen) {
        CloseTake();
    }
    m_pDisplay->RequestRepaint();
}

void CMidiSequencer::RunPlayback() {
    if (!m_bHasTake) {
        return;
    }
    m_settings.seqState = SEQ_PLAYING;
    m_nCount = 0;
    m_playedPedals.reset();
    m_settings.curBar = 1;
    m_settings.curBeat = 1;
    const CRecordSettings record = CRecordSettings::From(m_settings);
    // A port that takes times ahead gets the take's first entries ahead too, at their times.
    const int64_t start = m_clock.Now() + LookAhead();
    m_tickLine.Start(start, m_clock.Frequency(), record.TicksPerSecond(), record.DoubleRec);
    m_beatGrid.Start(start, m_clock.Frequency(), record.Temp);
    m_nLastHandedDue = start;
    m_nEventTick = m_nTakeLength > 0 ? m_pEvents[0].time : 0;
    m_shownChannels = ShownChannels();
    m_pDisplay->RequestRepaint();

    CSettings& settings = m_settings;
    IMessagePump& pump = m_pump;
    while (settings.seqState == SEQ_PLAYING) {
        const int64_t due = PlayStep();
        if (settings.seqState != SEQ_PLAYING) {
            break;
        }
        pump.Pump(due);
        if (settings.seqState == SEQ_CLOSING) {
            return;
        }
    }
    EndPlayback();
}

void CMidiSequencer::EndPlayback() {
    m_settings.seqState = SEQ_IDLE;
    // Entries sent ahead of a stop do not sound after it; the take's last ones are due by now.
    m_pMidiOut->WithdrawPending();
    ClearPlayedNotes();
    // Lets the last notes ring briefly before everything is silenced.
    m_clock.SleepUntil(m_clock.Now() + m_clock.Frequency() / 10);
    // All sound off leaves a pedal down, and the next notes played would sustain.
    LiftPlayedPedals();
    m_pMidiOut->AllSoundOff();
    m_pDisplay->RequestRepaint();
}

void CMidiSequencer::LiftPlayedPedals() {
    // A pedal that the player holds down on the channel stays down.
    const std::bitset<16> held = m_pedals.Down();
    for (std::size_t channel = 0; channel < m_playedPedals.size(); ++channel) {
        if (m_playedPedals[channel] && !held[channel]) {
            m_pMidiOut->SendSustain(static_cast<int>(channel) + 1, 0);
        }
    }
    m_playedPedals.reset();
}

void CMidiSequencer::Stop() {
    if (m_settings.seqState == SEQ_CLOSING) {
        return;
    }
    // Closing the take here rather than when the loop notices lets a playback that is started
    // before the recording's loop has returned find the finished take.
    if (m_settings.seqState == SEQ_RECORDING && m_bTakeOpen) {
        CloseTake();
    }
    m_settings.seqState = SEQ_IDLE;
    m_waitingStart = {};
}

void CMidiSequencer::Shutdown() {
    if (m_settings.seqState == SEQ_PLAYING) {
        LiftPlayedPedals();
    }
    m_settings.seqState = SEQ_CLOSING;
}

void CMidiSequencer::RecordNote(int channel, int note, int velocity) {
    // Anything else would not be a note in the take nor in the file.
    if (channel < 1 || channel > 16 || note < 0 || note > 127 || velocity < 0 || velocity > 127) {
        return;
    }
    RecordMessage(kNoteOn + channel - 1, note, velocity, m_clock.Now());
}

void CMidiSequencer::RecordControl(int channel, int controller, int value) {
    if (channel < 1 || channel > 16 || controller < 0 || controller > 127 || value < 0 ||
        value > 127) {
        return;
    }
    const int64_t now = m_clock.Now();
    CapturePlayed(kControlChange + channel - 1, controller, value, now);
    if (m_settings.seqState != SEQ_RECORDING || !m_bHasTake || !m_bTakeOpen) {
        return;
    }
    FollowSettings(CRecordSettings::From(m_settings), now);
    AppendAt(m_tickLine.Position(now), kControlChange + channel - 1, controller, value);
    if (controller == kSustain) {
        m_heldPedals[static_cast<std::size_t>(channel - 1)] = value >= 64;
    }
}

bool CMidiSequencer::LoadTake(CEventList&& events) {
    if (m_settings.seqState != SEQ_IDLE || m_bLoopRunning) {
        return false;
    }
    if (m_settings.DoubleRec != 0) {
        HalveTimes(events);
    }
    ReplaceTake(std::move(events), true);
    return true;
}

void CMidiSequencer::HalveTimes(CEventList& events) {
    // Halved from the absolute times, rounded to the nearest tick, so that no rounding adds up.
    uint64_t full = 0;
    uint64_t halved = 0;
    for (uint32_t i = 0; i < events.Size(); ++i) {
        SeqEvent& event = events[i];
        full += event.time;
        const uint64_t tick = (full + 1) / 2;
        event.time = static_cast<uint32_t>(tick - halved);
        halved = tick;
    }
}

bool CMidiSequencer::TakePhrase() {
    if (m_settings.seqState != SEQ_IDLE || m_bLoopRunning) {
        return false;
    }
    CEventList events;
    const CRecordSettings record = CRecordSettings::From(m_settings);
    if (!m_capture.MakeTake(m_clock.Now(), record.TicksPerSecond(), record.DoubleRec, events)) {
        return false;
    }
    ReplaceTake(std::move(events), false);
    return true;
}

void CMidiSequencer::ReplaceTake(CEventList&& events, bool saved) {
    m_pEvents = std::move(events);
    m_nCount = m_pEvents.Size();
    m_nTakeLength = m_nCount;
    m_bHasTake = true;
    m_bTakeSaved = saved;
    m_bTakeOpen = false;
    m_heldNotes.Clear();
    m_heldPedals.reset();
}

void CMidiSequencer::CapturePlayed(int status, int data1, int data2, int64_t counter) {
    if (m_settings.seqState == SEQ_CLOSING) {
        return;
    }
    const bool kept = m_capture.HasPhrase();
    if (m_settings.seqState == SEQ_RECORDING) {
        m_capture.Follow(status, data1, data2, counter);
    } else {
        m_capture.Keep(status, data1, data2, counter, m_settings.channels);
    }
    if (kept != m_capture.HasPhrase() && m_phraseListener) {
        m_phraseListener();
    }
}

void CMidiSequencer::RecordMessage(int status, int data1, int data2, int64_t counter) {
    if (status < 0x80 || status > 0xEF || data1 < 0 || data1 > 127 || data2 < 0 || data2 > 127) {
        return;
    }
    CapturePlayed(status, data1, data2, counter);
    if (m_settings.seqState != SEQ_RECORDING || !m_bHasTake || !m_bTakeOpen) {
        return;
    }
    const int channel = status & 0x0F;
    const int kind = status & 0xF0;
    if (kind == kNoteOn && data2 > 0) {
        m_heldNotes.Press(channel, data1);
    } else if ((kind == kNoteOn || kind == kNoteOff) &&
               m_heldNotes.Lift(channel, data1) == CNoteHolds::Release::kAlreadyEnded) {
        // The silence of its channel has ended the note in the take already.
        return;
    } else if (kind == kControlChange && data1 == kSustain) {
        m_heldPedals[static_cast<std::size_t>(channel)] = data2 >= 64;
    }
    FollowSettings(CRecordSettings::From(m_settings), m_clock.Now());
    AppendAt(m_tickLine.Position(counter), status, data1, data2);
}

void CMidiSequencer::SilenceChannel(int channel) {
    if (channel < 1 || channel > 16 || m_settings.seqState == SEQ_CLOSING) {
        return;
    }
    const int64_t now = m_clock.Now();
    m_capture.Silence(channel - 1, now);
    if (m_settings.seqState != SEQ_RECORDING || !m_bHasTake || !m_bTakeOpen) {
        return;
    }
    FollowSettings(CRecordSettings::From(m_settings), now);
    const uint64_t tick = m_tickLine.Position(now);
    m_heldNotes.Silence(channel - 1,
                        [&](int note) { AppendAt(tick, kNoteOn + channel - 1, note, 0); });
}

SaveResult CMidiSequencer::SaveSmf(const std::string& path) {
    std::string bytes;
    WriteSmf(bytes);
    SaveResult result = CAtomicFile::Write(path, bytes);
    if (result.ok) {
        m_bTakeSaved = true;
    }
    return result;
}

void CMidiSequencer::WriteSmf(std::string& out) const {
    CSmfWriter::Write(m_pEvents, m_nTakeLength, CRecordSettings::From(m_settings), out);
}

void CMidiSequencer::FollowSettings(const CRecordSettings& record, int64_t now) {
    m_tickLine.SetRate(now, record.TicksPerSecond(), record.DoubleRec);
    m_beatGrid.SetTempo(record.Temp);
}

int64_t CMidiSequencer::MetronomeStep() {
    const CRecordSettings record = CRecordSettings::From(m_settings);
    const int64_t now = m_clock.Now();
    FollowSettings(record, now);
    const uint64_t first = m_beatGrid.GetIndex() + 1;
    const uint64_t passed = m_beatGrid.CatchUp(now);
    if (passed > 0) {
        // After a stall the beats it hid are counted but not sounded in a burst: only the
        // latest clicks (or the one sent ahead did), and the next one follows on the grid.
        for (uint64_t i = 0; i < passed; ++i) {
            if (i + 1 == passed && !m_bClickAhead) {
                SoundClick(record, std::nullopt);
            }
            if (AdvanceBeat(record) && m_settings.curBar == 1) {
                AppendChannelSetup(m_tickLine.Position(m_beatGrid.BeatCounter(first + i)));
            }
        }
        m_bClickAhead = false;
        m_pDisplay->RequestRepaint();
    }
    const int64_t due = m_beatGrid.NextDue();
    const int64_t ahead = LookAhead();
    if (ahead == 0) {
        return due;
    }
    // The beat is counted when it comes; its click leaves now, with its time.
    if (!m_bClickAhead && due - now <= ahead) {
        SoundClick(record, due);
        m_bClickAhead = true;
    }
    return m_bClickAhead ? due : due - ahead;
}

int64_t CMidiSequencer::PlayStep() {
    const CRecordSettings record = CRecordSettings::From(m_settings);
    const int64_t now = m_clock.Now();
    FollowSettings(record, now);
    const int64_t ahead = LookAhead();
    const uint64_t position = m_tickLine.Position(now + ahead);
    if (ShownChannels() != m_shownChannels) {
        ClearPlayedNotes();
        m_shownChannels = ShownChannels();
    }
    while (m_nCount < m_nTakeLength && m_nEventTick <= position) {
        const SeqEvent& event = m_pEvents[m_nCount];
        const auto word =
            static_cast<uint32_t>(event.status | event.data1 << 8 | event.data2 << 16);
        if (ahead > 0) {
            // A faster tempo chosen meanwhile makes later entries due before those already
            // handed over; they follow them instead, so that no note-off overtakes its note-on.
            m_nLastHandedDue = std::max(m_nLastHandedDue, m_tickLine.DueCounter(m_nEventTick));
            m_pMidiOut->SendShortMsgAt(word, m_nLastHandedDue);
        } else {
            m_pMidiOut->SendShortMsg(word);
        }
        if ((event.status & 0xF0) == kControlChange && event.data1 == kSustain) {
            m_playedPedals[static_cast<std::size_t>(event.status & 0x0F)] = event.data2 >= 64;
        }
        ShowPlayedNote(event);
        ++m_nCount;
        if (m_nCount < m_nTakeLength) {
            m_nEventTick += m_pEvents[m_nCount].time;
        }
    }
    // The take ends when its last entry is due, not when it was handed over ahead: the end
    // withdraws what is still ahead.
    const bool lastIsDue = ahead == 0 || m_tickLine.DueCounter(m_nEventTick) <= now;
    if (m_nCount >= m_nTakeLength && lastIsDue) {
        m_settings.seqState = SEQ_IDLE;
    }
    const uint64_t passed = m_beatGrid.CatchUp(now);
    for (uint64_t i = 0; i < passed; ++i) {
        AdvanceBeat(record);
    }
    if (passed > 0) {
        m_pDisplay->RequestRepaint();
    }
    const int64_t beatDue = m_beatGrid.NextDue();
    if (m_nCount < m_nTakeLength) {
        return std::min(beatDue, m_tickLine.DueCounter(m_nEventTick) - ahead);
    }
    return lastIsDue ? beatDue : std::min(beatDue, m_tickLine.DueCounter(m_nEventTick));
}

int64_t CMidiSequencer::LookAhead() const {
    return m_clock.CountsSteadyNanoseconds() ? m_pMidiOut->LookAhead() : 0;
}

std::bitset<16> CMidiSequencer::ShownChannels() const {
    return CNoteRouting(m_settings).Channels();
}

void CMidiSequencer::ShowPlayedNote(const SeqEvent& event) {
    const auto channel = static_cast<std::size_t>(event.status & 0x0F);
    if (m_pPlayedNotes == nullptr || !m_shownChannels[channel]) {
        return;
    }
    const int kind = event.status & 0xF0;
    if ((kind != kNoteOn && kind != kNoteOff) || event.data1 > 127) {
        return;
    }
    const bool sounding = kind == kNoteOn && event.data2 > 0;
    const auto lit = [this, &event] {
        return std::any_of(m_shownNotes.begin(), m_shownNotes.end(),
                           [&event](const std::bitset<128>& notes) { return notes[event.data1]; });
    };
    const bool wasLit = lit();
    m_shownNotes[channel][event.data1] = sounding;
    if (lit() != wasLit) {
        m_pPlayedNotes->OnPlayedNote(event.data1, sounding);
    }
}

void CMidiSequencer::ClearPlayedNotes() {
    const bool anyLit = std::any_of(m_shownNotes.begin(), m_shownNotes.end(),
                                    [](const std::bitset<128>& notes) { return notes.any(); });
    if (anyLit && m_pPlayedNotes != nullptr) {
        m_pPlayedNotes->ClearPlayedNotes();
    }
    for (std::bitset<128>& notes : m_shownNotes) {
        notes.reset();
    }
}

void CMidiSequencer::SoundClick(const CRecordSettings& record, std::optional<int64_t> due) {
    if (record.MetroOff) {
        return;
    }
    const auto send = [&](int status, int note, int velocity) {
        const auto word = static_cast<uint32_t>(status + (note << 8) + (velocity << 16));
        if (due) {
            m_pMidiOut->SendShortMsgAt(word, *due);
        } else {
            m_pMidiOut->SendShortMsg(word);
        }
    };
    const int channel = record.MetroCh - 1;
    // The first click ends the ordinary click's note, as every click did before it was known
    // which note the last one played.
    const auto [offStatus, offNote] =
        m_lastClick.value_or(std::pair(kNoteOff + channel, +record.Tone));
    send(offStatus, offNote, 0);
    const bool accented = record.MetroAttack && m_settings.curBeat == record.Beat;
    const int note = accented ? record.AttackTone : record.Tone;
    send(kNoteOn + channel, note, accented ? record.AttackVel : record.Velocity);
    m_clickBefore = m_lastClick;
    m_lastClick = std::pair(kNoteOff + channel, note);
}

void CMidiSequencer::EndLastClick() {
    const auto end = [this](const std::pair<int, int>& click) {
        m_pMidiOut->SendShortMsg(static_cast<uint32_t>(click.first + (click.second << 8)));
    };
    // A click sent ahead and withdrawn took the note-off of the one before it along, and that
    // one still sounds.
    if (m_bClickAhead && m_clickBefore && m_clickBefore != m_lastClick) {
        end(*m_clickBefore);
    }
    if (m_lastClick) {
        end(*m_lastClick);
    }
    m_lastClick.reset();
    m_clickBefore.reset();
}

bool CMidiSequencer::AdvanceBeat(const CRecordSettings& record) {
    ++m_settings.curBeat;
    if (m_settings.curBeat <= record.Beat) {
        return false;
    }
    ++m_settings.curBar;
    m_settings.curBeat = 1;
    return true;
}

void CMidiSequencer::AppendAt(uint64_t tick, int status, int data1, int data2) {
    // A note handled just after the downbeat but before the loop saw it may lie ahead of the
    // set-up block; the block then follows with delta 0.
    const uint64_t delta = tick > m_nEventTick ? tick - m_nEventTick : 0;
    m_nEventTick = std::max(m_nEventTick, tick);
    AppendEvent(
        static_cast<uint32_t>(std::min<uint64_t>(delta, std::numeric_limits<uint32_t>::max())),
        status, data1, data2);
}

void CMidiSequencer::AppendEvent(uint32_t time, int status, int data1, int data2) {
    const SeqEvent event{time, static_cast<uint8_t>(status), static_cast<uint8_t>(data1),
                         static_cast<uint8_t>(data2)};
    if (m_pEvents.Append(event)) {
        m_nCount = m_pEvents.Size();
    }
}

void CMidiSequencer::AppendChannelSetup(uint64_t tick) {
    // Without count-in notes the take begins at the downbeat.
    if (m_nCount == 0) {
        m_nEventTick = tick;
    }
    // A pedal held into the downbeat, by the space bar or the MIDI input, sustains the take's
    // first notes.
    const std::bitset<16> pedals = m_pedals.Down();
    CChannelSetup::ForEach(m_settings.channels, pedals, [&](int status, int data1, int data2) {
        AppendAt(tick, status, data1, data2);
    });
    m_heldPedals |= pedals;
}

void CMidiSequencer::CloseTake() {
    const int64_t now = m_clock.Now();
    FollowSettings(CRecordSettings::From(m_settings), now);
    const uint64_t tick = m_tickLine.Position(now);
    // Keys still held when the recording stops are released in the take, once for each hold as
    // their key-ups would have been, and pedals still down are lifted, so that its notes end;
    // nothing is sent, the view releases the keys themselves.
    m_heldNotes.ForEachHold(
        [&](int channel, int note) { AppendAt(tick, kNoteOn + channel, note, 0); });
    m_heldNotes.Clear();
    for (std::size_t channel = 0; channel < m_heldPedals.size(); ++channel) {
        if (m_heldPedals[channel]) {
            AppendAt(tick, kControlChange + static_cast<int>(channel), kSustain, 0);
        }
    }
    m_heldPedals.reset();
    m_nTakeLength = m_nCount;
    m_bTakeOpen = false;
}

/*
 * Keeps the messages of the last phrase and builds a take from them on request. Keep and Follow
 * both go through Track, which moves the shared holds, pedals and time of the last message; Keep
 * then stores the message while a phrase is open, whereas Follow drops what was kept. Append trims
 * the front whenever it adds to the back. MakeTake changes none of this state, so the same phrase
 * can be made into a take again.
 */
#include "sequencer/CPhraseCapture.h"

#include "midi/MidiNumbers.h"
#include "sequencer/CChannelSetup.h"
#include "sequencer/CTickLine.h"

#include <algorithm>
#include <limits>

using namespace MidiNumbers;

namespace {

bool IsRelease(int status, int data2) {
    return (status & 0xF0) == kNoteOff || ((status & 0xF0) == kNoteOn && data2 == 0);
}

bool IsNoteOn(int status, int data2) {
    return (status & 0xF0) == kNoteOn && data2 > 0;
}

bool IsPedal(int status, int data1) {
    return (status & 0xF0) == kControlChange && data1 == kSustain;
}

} // namespace

CPhraseCapture::Tracked CPhraseCapture::Track(int status, int data1, int data2, int64_t& counter) {
    // Read before Lift lowers it: the release of the last held note still finds a note sounding,
    // so a long hold does not count as silence.
    const int sounding = m_holds.Sounding();
    const int channel = status & 0x0F;
    if (IsRelease(status, data2) &&
        m_holds.Lift(channel, data1) == CNoteHolds::Release::kAlreadyEnded) {
        // Leaves before the time is touched, so a late release of a silenced note does not shorten
        // the silence.
        return Tracked::kDropped;
    }
    if (m_bPlayed) {
        // Raised in the caller's variable too, so the entry is stored with the corrected time.
        counter = std::max(counter, m_liLastPlayed);
        if (sounding == 0 && counter - m_liLastPlayed >= kSilenceSeconds * m_liFrequency) {
            // Only closes the phrase. Its entries stay available until the next note-on, so a
            // pedal or other controller after the silence neither replaces nor extends them.
            m_bOpen = false;
        }
    }
    m_bPlayed = true;
    m_liLastPlayed = counter;
    const bool begins = !m_bOpen && IsNoteOn(status, data2);
    if (begins) {
        // The pedals as they are before the note.
        m_startPedals = m_pedalsDown;
    }
    if (IsNoteOn(status, data2)) {
        m_holds.Press(channel, data1);
    } else if (IsPedal(status, data1)) {
        // Values from 64 up count as down, lower ones as up.
        m_pedalsDown[static_cast<std::size_t>(channel)] = data2 >= 64;
    }
    return begins ? Tracked::kBegins : Tracked::kPlayed;
}

void CPhraseCapture::Keep(int status, int data1, int data2, int64_t counter,
                          const std::array<ChannelParams, 16>& channels) {
    const Tracked tracked = Track(status, data1, data2, counter);
    if (tracked == Tracked::kBegins) {
        m_entries.clear();
        m_startChannels = channels;
        m_bOpen = true;
    }
    if (tracked != Tracked::kDropped && m_bOpen) {
        Append(counter, status, data1, data2);
    }
}

void CPhraseCapture::Follow(int status, int data1, int data2, int64_t counter) {
    // Tracking goes on during a recording so that holds and pedals are right for the phrase that
    // follows it.
    Track(status, data1, data2, counter);
    Forget();
}

void CPhraseCapture::Silence(int channel, int64_t counter) {
    if (m_bPlayed) {
        counter = std::max(counter, m_liLastPlayed);
    }
    bool ended = false;
    m_holds.Silence(channel, [&](int note) {
        ended = true;
        if (m_bOpen) {
            Append(counter, kNoteOn + (channel & 0x0F), note, 0);
        }
    });
    // The notes end here, so the silence that ends the phrase begins here.
    if (ended) {
        m_liLastPlayed = counter;
    }
}

void CPhraseCapture::Forget() {
    m_entries.clear();
    m_bOpen = false;
}

void CPhraseCapture::Append(int64_t counter, int status, int data1, int data2) {
    m_entries.push_back({counter, static_cast<uint8_t>(status), static_cast<uint8_t>(data1),
                         static_cast<uint8_t>(data2)});
    Trim(counter);
}

void CPhraseCapture::Trim(int64_t newest) {
    const int64_t oldest = newest - kLengthSeconds * m_liFrequency;
    // Counters never fall from front to back, because Track and Silence raise an earlier one to
    // the last, so looking at the front is enough.
    while (!m_entries.empty() &&
           (m_entries.front().counter < oldest || m_entries.size() > kMaxEntries)) {
        // The pedal the dropped entries leave is the one the kept part begins with.
        const Entry& dropped = m_entries.front();
        if (IsPedal(dropped.status, dropped.data1)) {
            m_startPedals[dropped.status & 0x0F] = dropped.data2 >= 64;
        }
        m_entries.pop_front();
    }
}

bool CPhraseCapture::MakeTake(int64_t now, int ticksPerSecond, bool halved,
                              CEventList& events) const {
    if (m_entries.empty() || !events.Reset()) {
        return false;
    }
    // A phrase still sounding ends now, one that has ended when its silence had lasted.
    const int64_t last = m_entries.back().counter;
    // At 1000 counts a second with the last entry at 5000, an ended phrase closes at 15000, or at
    // `now` if that comes sooner, but never before its last entry.
    const int64_t end = std::max(
        last, m_holds.Sounding() > 0 ? now : std::min(now, last + kSilenceSeconds * m_liFrequency));
    // The ten minutes count back from that end, as they do from each entry as it is kept.
    const int64_t oldest = end - kLengthSeconds * m_liFrequency;
    // A copy that is first moved forward to the cut for the set-up, then follows the entries, and
    // at the end tells which pedals to lift.
    std::bitset<16> pedals = m_startPedals;
    auto from = m_entries.begin();
    for (; from != m_entries.end() && from->counter < oldest; ++from) {
        if (IsPedal(from->status, from->data1)) {
            pedals[from->status & 0x0F] = from->data2 >= 64;
        }
    }
    // Releases of notes that began before the ten minutes are dropped: the take begins with
    // the first entry that is none.
    const auto first = std::find_if(from, m_entries.end(), [](const Entry& entry) {
        return !IsRelease(entry.status, entry.data2);
    });
    CTickLine line;
    line.Start(first != m_entries.end() ? first->counter : end, m_liFrequency, ticksPerSecond,
               halved);
    uint64_t lastTick = 0;
    bool ok = true;
    const auto append = [&](uint64_t tick, int status, int data1, int data2) {
        // Positions are absolute while the take stores differences; a tick before the last one
        // gets delta 0, so time never runs backwards.
        const uint64_t delta = tick > lastTick ? tick - lastTick : 0;
        lastTick = std::max(lastTick, tick);
        ok = ok && events.Append({static_cast<uint32_t>(std::min<uint64_t>(
                                      delta, std::numeric_limits<uint32_t>::max())),
                                  static_cast<uint8_t>(status), static_cast<uint8_t>(data1),
                                  static_cast<uint8_t>(data2)});
    };
    CChannelSetup::ForEach(m_startChannels, pedals, [&](int status, int data1, int data2) {
        append(0, status, data1, data2);
    });

    CNoteHolds holds;
    for (auto entry = from; entry != m_entries.end(); ++entry) {
        const auto channel = static_cast<std::size_t>(entry->status & 0x0F);
        if (IsNoteOn(entry->status, entry->data2)) {
            holds.Press(entry->status, entry->data1);
        } else if (IsRelease(entry->status, entry->data2)) {
            // These holds count only notes the take contains, so a release whose note-on lies
            // before the cut is left out wherever it stands.
            if (holds.Lift(entry->status, entry->data1) != CNoteHolds::Release::kEndsHold) {
                continue;
            }
        } else if (IsPedal(entry->status, entry->data1)) {
            pedals[channel] = entry->data2 >= 64;
        }
        append(line.Position(entry->counter), entry->status, entry->data1, entry->data2);
    }

    const uint64_t endTick = line.Position(end);
    // Releases and pedal lifts share the end tick; the first carries the delta and the others
    // follow with 0.
    holds.ForEachHold([&](int channel, int note) { append(endTick, kNoteOn + channel, note, 0); });
    for (std::size_t channel = 0; channel < pedals.size(); ++channel) {
        if (pedals[channel]) {
            append(endTick, kControlChange + static_cast<int>(channel), kSustain, 0);
        }
    }
    return ok;
}

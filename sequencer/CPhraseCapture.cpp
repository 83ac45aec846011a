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

bool CPhraseCapture::Track(int status, int data1, int data2, int64_t& counter) {
    if (m_bPlayed) {
        counter = std::max(counter, m_liLastPlayed);
        if (m_nSounding == 0 && counter - m_liLastPlayed >= kSilenceSeconds * m_liFrequency) {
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
    const auto channel = static_cast<std::size_t>(status & 0x0F);
    uint8_t& holds = m_holds[channel][static_cast<std::size_t>(data1 & 0x7F)];
    if (IsNoteOn(status, data2)) {
        if (holds < 255) {
            ++holds;
            ++m_nSounding;
        }
    } else if (IsRelease(status, data2) && holds > 0) {
        --holds;
        --m_nSounding;
    } else if (IsPedal(status, data1)) {
        m_pedalsDown[channel] = data2 >= 64;
    }
    return begins;
}

void CPhraseCapture::Keep(int status, int data1, int data2, int64_t counter,
                          const std::array<ChannelParams, 16>& channels) {
    if (Track(status, data1, data2, counter)) {
        m_entries.clear();
        m_startChannels = channels;
        m_bOpen = true;
    }
    if (!m_bOpen) {
        return;
    }
    m_entries.push_back({counter, static_cast<uint8_t>(status), static_cast<uint8_t>(data1),
                         static_cast<uint8_t>(data2)});
    Trim(counter);
}

void CPhraseCapture::Follow(int status, int data1, int data2, int64_t counter) {
    Track(status, data1, data2, counter);
    Forget();
}

void CPhraseCapture::Forget() {
    m_entries.clear();
    m_bOpen = false;
}

void CPhraseCapture::Trim(int64_t newest) {
    const int64_t oldest = newest - kLengthSeconds * m_liFrequency;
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

bool CPhraseCapture::MakeTake(int64_t now, int ticksPerSecond, CEventList& events) const {
    if (m_entries.empty() || !events.Reset()) {
        return false;
    }
    // Releases of notes that began before the ten minutes are dropped: the take begins with
    // the first entry that is none.
    const auto first = std::find_if(m_entries.begin(), m_entries.end(), [](const Entry& entry) {
        return !IsRelease(entry.status, entry.data2);
    });
    CTickLine line;
    line.Start(first != m_entries.end() ? first->counter : m_entries.back().counter, m_liFrequency,
               ticksPerSecond, false);
    uint64_t lastTick = 0;
    bool ok = true;
    const auto append = [&](uint64_t tick, int status, int data1, int data2) {
        const uint64_t delta = tick > lastTick ? tick - lastTick : 0;
        lastTick = std::max(lastTick, tick);
        ok = ok && events.Append({static_cast<uint32_t>(std::min<uint64_t>(
                                      delta, std::numeric_limits<uint32_t>::max())),
                                  static_cast<uint8_t>(status), static_cast<uint8_t>(data1),
                                  static_cast<uint8_t>(data2)});
    };
    CChannelSetup::ForEach(m_startChannels, m_startPedals, [&](int status, int data1, int data2) {
        append(0, status, data1, data2);
    });

    std::array<std::array<uint8_t, 128>, 16> holds{};
    std::bitset<16> pedals = m_startPedals;
    bool held = false;
    for (const Entry& entry : m_entries) {
        const auto channel = static_cast<std::size_t>(entry.status & 0x0F);
        uint8_t& hold = holds[channel][entry.data1 & 0x7F];
        if (IsNoteOn(entry.status, entry.data2)) {
            hold = static_cast<uint8_t>(std::min(hold + 1, 255));
        } else if (IsRelease(entry.status, entry.data2)) {
            if (hold == 0) {
                continue;
            }
            --hold;
        } else if (IsPedal(entry.status, entry.data1)) {
            pedals[channel] = entry.data2 >= 64;
        }
        append(line.Position(entry.counter), entry.status, entry.data1, entry.data2);
    }
    for (const auto& channel : holds) {
        held = held || std::any_of(channel.begin(), channel.end(), [](uint8_t h) { return h > 0; });
    }

    const int64_t last = m_entries.back().counter;
    const int64_t end =
        std::max(last, held ? now : std::min(now, last + kSilenceSeconds * m_liFrequency));
    const uint64_t endTick = line.Position(end);
    for (std::size_t channel = 0; channel < holds.size(); ++channel) {
        for (std::size_t note = 0; note < holds[channel].size(); ++note) {
            for (int hold = 0; hold < holds[channel][note]; ++hold) {
                append(endTick, kNoteOn + static_cast<int>(channel), static_cast<int>(note), 0);
            }
        }
    }
    for (std::size_t channel = 0; channel < pedals.size(); ++channel) {
        if (pedals[channel]) {
            append(endTick, kControlChange + static_cast<int>(channel), kSustain, 0);
        }
    }
    return ok;
}

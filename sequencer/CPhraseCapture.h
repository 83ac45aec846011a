#pragma once

#include "sequencer/CEventList.h"
#include "sequencer/CNoteHolds.h"
#include "settings/CSettings.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <deque>

/// What was played while no recording ran: the last phrase, from the first note after a
/// silence of at least ten seconds (no note sounding and nothing played), at most its last ten
/// minutes, with the channels' settings and the pedals as they were when it began. It can
/// become a take at any time, so that nothing played needs to have been recorded to be kept.
///
/// Counters are those of the sequencer's clock; a counter before the one of the message before
/// counts as that one's, as the recorder stores it.
class CPhraseCapture {
public:
    static constexpr int64_t kSilenceSeconds = 10;
    static constexpr int64_t kLengthSeconds = 600;
    /// Beyond the ten minutes, a bound on the memory a flood of messages can take.
    static constexpr std::size_t kMaxEntries = 2'000'000;

    /// `frequency` is the clock's counts per second.
    explicit CPhraseCapture(int64_t frequency) : m_liFrequency(frequency) {}

    /// A channel message played at `counter`, kept in the phrase; a note that begins a phrase
    /// takes `channels`, the channels' settings now, as its set-up.
    void Keep(int status, int data1, int data2, int64_t counter,
              const std::array<ChannelParams, 16>& channels);
    /// A message played into a recording: not kept, but it ends a silence and moves a pedal.
    void Follow(int status, int data1, int data2, int64_t counter);
    /// The channel (0 to 15) was silenced at `counter`: its notes end there, once per hold, in
    /// the phrase too; their later releases are neither kept nor counted as played.
    void Silence(int channel, int64_t counter);
    /// Drops the phrase (a recording begins); the next note begins a new one.
    void Forget();

    bool HasPhrase() const { return !m_entries.empty(); }
    /// The phrase as a take from tick 0 at `ticksPerSecond`, halved when `halved` as a
    /// double-speed recording counts them: the set-up block, then its entries. Notes still held
    /// are released at `now`, once per hold, and pedals still down are lifted then or, for a
    /// phrase that has ended, when its silence had lasted ten seconds. The take reaches back
    /// at most ten minutes from that end, however long a note has been held. False when nothing
    /// is kept or the take cannot be allocated.
    bool MakeTake(int64_t now, int ticksPerSecond, bool halved, CEventList& events) const;

private:
    struct Entry {
        int64_t counter;
        uint8_t status;
        uint8_t data1;
        uint8_t data2;
    };

    enum class Tracked { kDropped, kPlayed, kBegins };

    // Moves the silence, the holds and the pedals; kDropped for the release of a hold that a
    // silence has ended.
    Tracked Track(int status, int data1, int data2, int64_t& counter);
    void Append(int64_t counter, int status, int data1, int data2);
    void Trim(int64_t newest);

    int64_t m_liFrequency;
    std::deque<Entry> m_entries;
    // The phrase takes entries until a silence ends it.
    bool m_bOpen = false;
    bool m_bPlayed = false;
    int64_t m_liLastPlayed = 0;
    CNoteHolds m_holds;
    std::bitset<16> m_pedalsDown;
    // The set-up of the phrase's first entry kept.
    std::array<ChannelParams, 16> m_startChannels{};
    std::bitset<16> m_startPedals;
};

#pragma once

#include "display/IRepaintRequest.h"
#include "midi/CCaptureMidiSystem.h"
#include "midi/CMidiOut.h"
#include "sequencer/CMidiSequencer.h"
#include "sequencer/IClock.h"
#include "sequencer/IMessagePump.h"
#include "settings/CSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

constexpr int64_t kNanosecondsPerSecond = 1'000'000'000;

constexpr int64_t Milliseconds(int64_t ms) {
    return ms * 1'000'000;
}

/// A clock that moves only when the pump or a test moves it; nanoseconds.
class CFakeClock : public IClock {
public:
    int64_t Now() override { return now; }
    int64_t Frequency() override { return kNanosecondsPerSecond; }
    bool CountsSteadyNanoseconds() const override { return steady; }
    void SleepUntil(int64_t counter) override {
        if (beforeSleep) {
            beforeSleep();
        }
        sleeps.push_back({now, counter});
        now = std::max(now, counter);
    }

    struct Sleep {
        int64_t from;
        int64_t until;
    };
    int64_t now = 0;
    /// Whether the counter stands for the steady clock, the time ports take ahead.
    bool steady = false;
    std::vector<Sleep> sleeps;
    std::function<void()> beforeSleep;
};

/// Everything a sequencer needs, faked: a clock, a scripted message pump that waits like the
/// real one (until the next scripted event or the due time, whichever comes first), a display
/// that logs each repaint request, and a capture port whose words are stamped with the time and
/// the pass in which they were sent.
class CSequencerRig : public IMessagePump, public IRepaintRequest {
public:
    struct Sent {
        int64_t time;
        int pass;
        uint32_t word;
        // The time it was handed over for; -1 when sent at once.
        int64_t due = -1;
    };
    struct Repaint {
        int64_t time;
        int seqState;
        int curBar;
        int curBeat;
    };

    /// `lookAhead` > 0: a port that takes messages that long ahead, on a steady clock.
    explicit CSequencerRig(int64_t lookAhead = 0)
        : settings((std::filesystem::current_path() / "no-settings-here").string()), out(system),
          sequencer(std::make_unique<CMidiSequencer>(settings, clock, *this)) {
        system.lookAhead = lookAhead;
        clock.steady = lookAhead > 0;
        out.Open(0);
        clock.beforeSleep = [this] { Collect(); };
        system.withdrawn = [this] { withdrawals.push_back(clock.now); };
    }

    // The port withdraws once more as it closes, after the log of withdrawals has gone.
    ~CSequencerRig() override { system.withdrawn = nullptr; }
    CSequencerRig(const CSequencerRig&) = delete;
    CSequencerRig& operator=(const CSequencerRig&) = delete;

    /// Runs `action` as the event handled at `time`; events must be added in time order.
    void At(int64_t time, std::function<void()> action) {
        m_events.push_back({time, std::move(action)});
    }

    void Record() {
        sequencer->StartRecording(*this, out);
        Collect();
    }
    void Play() {
        sequencer->StartPlayback(*this, out);
        Collect();
    }

    void Pump(int64_t due) override {
        // A loop that a handler runs pumps from inside this call.
        ++m_nDepth;
        maxDepth = std::max(maxDepth, m_nDepth);
        PumpOnce(due);
        --m_nDepth;
    }

    void RequestRepaint() override {
        repaints.push_back({clock.now, settings.seqState, settings.curBar, settings.curBeat});
    }

    /// Stamps the words sent since the last call.
    void Collect() {
        for (std::size_t i = sent.size(); i < system.words.size(); ++i) {
            sent.push_back({clock.now, passes, system.words[i], system.dues[i]});
        }
    }

    /// The words sent from `time` on.
    std::vector<uint32_t> WordsFrom(int64_t time) const {
        std::vector<uint32_t> words;
        for (const Sent& s : sent) {
            if (s.time >= time) {
                words.push_back(s.word);
            }
        }
        return words;
    }

    CFakeClock clock;
    CSettings settings;
    CCaptureMidiSystem system;
    CMidiOut out;
    std::unique_ptr<CMidiSequencer> sequencer;
    /// Extra time that each wait of the pump takes beyond its due time.
    std::function<int64_t()> latency;

    std::vector<Sent> sent;
    std::vector<Repaint> repaints;
    std::vector<int64_t> dues;
    /// When what was handed over ahead was withdrawn.
    std::vector<int64_t> withdrawals;
    int passes = 0;
    /// The most pumps on the stack at once: more than one means a loop ran inside a handler.
    int maxDepth = 0;

private:
    void PumpOnce(int64_t due) {
        Collect();
        ++passes;
        dues.push_back(due);
        if (m_nNext < m_events.size() && m_events[m_nNext].time <= due) {
            clock.now = std::max(clock.now, m_events[m_nNext].time);
            // The handler may add events, which moves the vector.
            const std::function<void()> action = m_events[m_nNext++].action;
            action();
            return;
        }
        if (clock.now >= kDeadline || passes >= kMaxPasses) {
            ADD_FAILURE() << "the loop is still running at " << clock.now << " ns, pass " << passes;
            sequencer->Shutdown();
            return;
        }
        clock.now = std::max(clock.now, std::min(due, kDeadline));
        if (latency) {
            clock.now += latency();
        }
    }

    static constexpr int64_t kDeadline = 4 * 3600 * kNanosecondsPerSecond;
    static constexpr int kMaxPasses = 10'000'000;

    struct Event {
        int64_t time;
        std::function<void()> action;
    };
    std::vector<Event> m_events;
    std::size_t m_nNext = 0;
    int m_nDepth = 0;
};

/// A take of these entries, given with their delta times.
inline CEventList MakeTake(const std::vector<SeqEvent>& entries) {
    CEventList events;
    EXPECT_TRUE(events.Reset());
    for (const SeqEvent& entry : entries) {
        EXPECT_TRUE(events.Append(entry));
    }
    return events;
}

/// Time of beat `k` after the start at `tempo` beats per minute, as the grid rounds it.
constexpr int64_t BeatTime(int64_t k, int64_t tempo) {
    return (k * 60 * kNanosecondsPerSecond + tempo - 1) / tempo;
}

constexpr uint32_t Word(int status, int data1, int data2) {
    return static_cast<uint32_t>(status | data1 << 8 | data2 << 16);
}

constexpr uint32_t NoteOnWord(int channel, int note, int velocity) {
    return Word(0x90 + channel - 1, note, velocity);
}

constexpr uint32_t NoteOffWord(int channel, int note) {
    return Word(0x80 + channel - 1, note, 0);
}

inline std::vector<uint32_t> AllSoundOffWords() {
    std::vector<uint32_t> words;
    for (int channel = 0; channel < 16; ++channel) {
        words.push_back(Word(0xB0 + channel, 0x78, 0));
    }
    return words;
}

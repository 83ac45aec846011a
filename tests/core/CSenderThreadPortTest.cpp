/*
 * Checks when and in what order a port with its own sender thread passes messages on to the port
 * it wraps. The wrapped port here stamps each arrival and stores it in a list shared with the
 * fixture under a mutex. Tests hand over messages with due times in steady-clock nanoseconds, wait
 * or withdraw, and then read the list.
 */
#include "midi/CSenderThreadPort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Must read the same clock as the due times given to SendShortMsgAt, since arrivals are compared
// with them directly.
int64_t SteadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

uint32_t Note(int note, int velocity) {
    return static_cast<uint32_t>(0x90 | note << 8 | velocity << 16);
}

struct Arrived {
    int64_t time;
    uint32_t word;
};

// A port that only sends at once and notes when each message came; a reset is word 0.
class CRecordingPort : public IMidiPort {
public:
    explicit CRecordingPort(std::vector<Arrived>& arrived, std::mutex& mutex)
        : m_arrived(arrived), m_mutex(mutex) {}
    void SendShortMsg(uint32_t word) override {
        const std::lock_guard lock(m_mutex);
        m_arrived.push_back({SteadyNow(), word});
    }
    void Reset() override { SendShortMsg(0); }

private:
    std::vector<Arrived>& m_arrived;
    std::mutex& m_mutex;
};

class SenderThreadPort : public testing::Test {
protected:
    std::vector<uint32_t> Words() {
        const std::lock_guard lock(m_mutex);
        std::vector<uint32_t> words;
        for (const Arrived& a : m_arrived) {
            words.push_back(a.word);
        }
        return words;
    }

    // The port is declared last so that it is destroyed first: closing it can still send releases,
    // which write to the list and lock the mutex.
    std::vector<Arrived> m_arrived;
    std::mutex m_mutex;
    std::unique_ptr<CSenderThreadPort> m_pPort =
        std::make_unique<CSenderThreadPort>(std::make_unique<CRecordingPort>(m_arrived, m_mutex));
};

} // namespace

TEST_F(SenderThreadPort, MessagesHandedOverAheadLeaveAtTheirTimesInTimeOrder) {
    EXPECT_GT(m_pPort->LookAhead(), 0);
    const int64_t now = SteadyNow();
    // Due after 30, 10, 20 and 20 ms, so notes 61, 62, 63 and 60 should arrive in that order.
    const std::vector<int64_t> ahead{30'000'000, 10'000'000, 20'000'000, 20'000'000};
    for (std::size_t i = 0; i < ahead.size(); ++i) {
        m_pPort->SendShortMsgAt(Note(60 + static_cast<int>(i), 100), now + ahead[i]);
    }
    // Well past the latest due time of 30 ms plus the 50 ms tolerance checked below.
    std::this_thread::sleep_for(200ms);
    const std::lock_guard lock(m_mutex);
    ASSERT_EQ(m_arrived.size(), 4u);
    // Equal times in the order they were handed over.
    const std::vector<std::size_t> order{1, 2, 3, 0};
    for (std::size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m_arrived[i].word, Note(60 + static_cast<int>(order[i]), 100));
        // Never early; late only by what a loaded machine's scheduler adds.
        EXPECT_GE(m_arrived[i].time, now + ahead[order[i]]);
        EXPECT_LT(m_arrived[i].time, now + ahead[order[i]] + 50'000'000);
    }
}

TEST_F(SenderThreadPort, AMessageAtOnceGoesAfterWhatIsDueAndBeforeWhatIsNot) {
    const int64_t now = SteadyNow();
    // Already due when handed over, so it must leave before the immediate message that follows.
    m_pPort->SendShortMsgAt(Note(1, 1), now - 1);
    m_pPort->SendShortMsgAt(Note(3, 1), now + 100'000'000);
    m_pPort->SendShortMsg(Note(2, 1));
    m_pPort->Reset();
    // Long enough for the note due at 100 ms to arrive last, after the reset.
    std::this_thread::sleep_for(250ms);
    EXPECT_EQ(Words(), (std::vector<uint32_t>{Note(1, 1), Note(2, 1), 0, Note(3, 1)}));
}

TEST_F(SenderThreadPort, WithdrawingOrClosingDropsWhatIsAheadButSendsItsReleasesAtOnce) {
    // Ten seconds ahead, so nothing falls due during the test and whatever arrives was sent by the
    // withdrawal or the closing.
    const int64_t later = SteadyNow() + 10'000'000'000;
    const uint32_t pedalUp = 0xB0 | 64 << 8;
    const uint32_t noteOff = 0x80 | 62 << 8;
    m_pPort->SendShortMsgAt(Note(60, 100), later);
    // A note-on with velocity 0 counts as a release, so it is sent; the pedal press below, with
    // value 127, is dropped like the sounding note.
    m_pPort->SendShortMsgAt(Note(61, 0), later);
    m_pPort->SendShortMsgAt(pedalUp | 127 << 16, later);
    m_pPort->WithdrawPending();
    // Read without a wait: the releases must have gone out by the time WithdrawPending returns.
    EXPECT_EQ(Words(), (std::vector<uint32_t>{Note(61, 0)}));

    m_pPort->SendShortMsgAt(Note(63, 100), later);
    m_pPort->SendShortMsgAt(noteOff, later);
    m_pPort->SendShortMsgAt(pedalUp, later);
    // Destroying the port applies the same rule, and both releases keep their order.
    m_pPort.reset();
    EXPECT_EQ(Words(), (std::vector<uint32_t>{Note(61, 0), noteOff, pedalUp}));
}

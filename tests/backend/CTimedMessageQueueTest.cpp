#include "midi/CTimedMessageQueue.h"
#include "midi/SteadyTime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

uint32_t Note(int note, int velocity) {
    return static_cast<uint32_t>(0x90 | note << 8 | velocity << 16);
}

} // namespace

// The playing thread may come late for a message that was due before a stop withdrew what is
// ahead: it is still played, as are the releases of what is dropped.
TEST(CTimedMessageQueue, AWithdrawalKeepsWhatWasDueByThenAndTheReleases) {
    CTimedMessageQueue queue;
    ASSERT_TRUE(queue.IsValid());
    const int64_t now = SteadyNanoseconds();
    const uint32_t noteOff = 0x80 | 62 << 8;
    queue.SendAt(Note(60, 100), now - 1'000'000);
    queue.SendAt(Note(61, 100), now + 1'000'000'000);
    queue.SendAt(noteOff, now + 1'000'000'000);
    queue.Withdraw();
    queue.Send(Note(63, 100));

    std::vector<uint32_t> played;
    queue.PlayUntil(SteadyNanoseconds(), [&](const CTimedMessageQueue::Message& message) {
        played.push_back(message.word);
        return true;
    });
    EXPECT_EQ(played, (std::vector<uint32_t>{Note(60, 100), noteOff, Note(63, 100)}));
    EXPECT_TRUE(queue.IsDrained());
}

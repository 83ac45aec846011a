/*
 * Checks a port that can be used before the real one behind it exists. The tests send through it
 * while a promise for the real port is still open, then fulfil that promise with a logging port or
 * with null, and compare what arrived, and in which order, with what was sent. They cover the
 * queue, its limit, a failed opening, and resets and withdrawals that must keep their place among
 * the messages. The last test looks at the same from the MIDI output, which has to report the
 * outcome once it is known.
 */
#include "midi/CPendingPort.h"
#include "midi/CCaptureMidiSystem.h"
#include "midi/CMidiOut.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Words = std::vector<uint32_t>;

// Both markers lie far from the small numbers the tests send as messages, so a logged word shows
// which call it came from.
constexpr uint32_t kReset = 0xFFFF'0001;
constexpr uint32_t kWithdrawal = 0xFFFF'0002;

// A port that logs what reaches it, a reset and a withdrawal as words of their own.
class CLogPort : public IMidiPort {
public:
    // The logs are held by reference because the port is handed over and owned elsewhere; they
    // must outlive it.
    CLogPort(Words& words, std::vector<int64_t>& dues) : m_words(words), m_dues(dues) {}
    // A due time of -1 marks a message sent without one, which lets a test tell the two kinds of
    // sending apart.
    void SendShortMsg(uint32_t word) override { SendShortMsgAt(word, -1); }
    void Reset() override { SendShortMsg(kReset); }
    int64_t LookAhead() const override { return 7; }
    void SendShortMsgAt(uint32_t word, int64_t due) override {
        m_words.push_back(word);
        m_dues.push_back(due);
    }
    void WithdrawPending() override { SendShortMsg(kWithdrawal); }

private:
    Words& m_words;
    std::vector<int64_t>& m_dues;
};

// Hands its port over when told, or from another thread after a while, as a port opening at
// start-up does.
class COpening {
public:
    COpening() : m_port(m_promise.get_future()) {}
    // A std::thread destroyed while joinable ends the program, and the thread still uses the
    // promise and the logs, so it is joined before any member goes.
    ~COpening() {
        if (m_finisher.joinable()) {
            m_finisher.join();
        }
    }
    COpening(const COpening&) = delete;
    COpening& operator=(const COpening&) = delete;

    CPendingPort& Port() { return m_port; }
    // A promise takes one value only, so a test may call just one of Open, Fail and OpenLater, and
    // only once.
    void Open() { m_promise.set_value(std::make_unique<CLogPort>(words, dues)); }
    void Fail() { m_promise.set_value(nullptr); }
    void OpenLater() {
        m_finisher = std::thread([this] {
            std::this_thread::sleep_for(20ms);
            Open();
        });
    }

    Words words;
    std::vector<int64_t> dues;

private:
    // Must stay declared before m_port, since members are built in this order and the port's
    // constructor argument takes the future from it. The logs stand above both, so they are
    // destroyed after the port that writes to them.
    std::promise<std::unique_ptr<IMidiPort>> m_promise;
    CPendingPort m_port;
    std::thread m_finisher;
};

TEST(CPendingPort, WhatIsSentWhileItOpensLeavesInItsOrderOnceItIsOpen) {
    COpening opening;
    CPendingPort& port = opening.Port();
    port.SendShortMsg(1);
    port.SendShortMsgAt(2, 500);
    port.SendShortMsg(3);
    EXPECT_EQ(port.GetState(), IMidiPort::State::kOpening);
    EXPECT_EQ(port.LookAhead(), 0);
    EXPECT_TRUE(opening.words.empty());

    opening.Open();
    // Nothing has been sent since the opening, so the queued words checked next must have gone out
    // by the time this call returns.
    EXPECT_EQ(port.GetState(), IMidiPort::State::kOpen);
    EXPECT_EQ(opening.words, (Words{1, 2, 3}));
    EXPECT_EQ(opening.dues, (std::vector<int64_t>{-1, 500, -1}));
    // The look-ahead is now the real port's own 7; while the port was opening it was 0.
    EXPECT_EQ(port.LookAhead(), 7);
    port.SendShortMsg(4);
    EXPECT_EQ(opening.words, (Words{1, 2, 3, 4}));
}

TEST(CPendingPort, AFailedOpeningIsToldAndWhatIsSentAfterItDoesNoHarm) {
    COpening opening;
    CPendingPort& port = opening.Port();
    port.SendShortMsg(1);
    opening.Fail();
    EXPECT_EQ(port.GetState(), IMidiPort::State::kFailed);
    port.SendShortMsg(2);
    port.SendShortMsgAt(3, 0);
    port.WithdrawPending();
    port.Reset();
    EXPECT_EQ(port.LookAhead(), 0);
}

// A reset or a withdrawal (the panic, a stop) must reach the port, but the window does not wait
// for the opening: it follows what waited, and what is sent after it follows it.
TEST(CPendingPort, AResetOrAWithdrawalReachesThePortInItsPlaceWithoutWaitingForTheOpening) {
    const std::vector<std::pair<std::function<void(CPendingPort&)>, uint32_t>> actions = {
        {[](CPendingPort& port) { port.Reset(); }, kReset},
        {[](CPendingPort& port) { port.WithdrawPending(); }, kWithdrawal},
    };
    // A fresh opening for each action, as a promise cannot be fulfilled twice.
    for (const auto& [action, logged] : actions) {
        COpening opening;
        opening.Port().SendShortMsg(1);
        action(opening.Port());
        opening.Port().SendShortMsgAt(2, 500);
        EXPECT_EQ(opening.Port().GetState(), IMidiPort::State::kOpening);
        EXPECT_TRUE(opening.words.empty());
        opening.Open();
        EXPECT_EQ(opening.Port().GetState(), IMidiPort::State::kOpen);
        EXPECT_EQ(opening.words, (Words{1, logged, 2}));
        // With the port open, the action arrives at once and is logged last, with no state query
        // in between.
        action(opening.Port());
        EXPECT_EQ(opening.words, (Words{1, logged, 2, logged}));
    }
}

TEST(CPendingPort, BeyondItsRoomSendingWaitsForTheOpeningAndDropsNothing) {
    COpening opening;
    opening.OpenLater();
    Words sent;
    // Far more words than may wait, so the loop runs through queueing, blocking and direct
    // sending; the final comparison would show a word lost, doubled or out of place at either
    // change.
    for (uint32_t word = 1; word <= 10'000; ++word) {
        opening.Port().SendShortMsg(word);
        sent.push_back(word);
        if (word == 4097) {
            // That one waited until the port was there, and so did those before it.
            EXPECT_EQ(opening.words.size(), 4097U);
        }
    }
    EXPECT_EQ(opening.words, sent);
}

// The output tells an opening that failed as it tells one that failed at once.
TEST(CPendingPort, TheOutputClosesOnAFailedOpeningWithItsStatus) {
    for (const bool opens : {true, false}) {
        auto promise = std::make_shared<std::promise<std::unique_ptr<IMidiPort>>>();
        class COpeningSystem : public CCaptureMidiSystem {
        public:
            explicit COpeningSystem(std::shared_ptr<std::promise<std::unique_ptr<IMidiPort>>> p)
                : CCaptureMidiSystem({"Port"}), m_promise(std::move(p)) {}
            // Can succeed only once for each promise, because a second get_future on it throws.
            std::unique_ptr<IMidiPort> Open(int /*identifier*/) override {
                return std::make_unique<CPendingPort>(m_promise->get_future());
            }

        private:
            std::shared_ptr<std::promise<std::unique_ptr<IMidiPort>>> m_promise;
        } system(promise);
        CMidiOut out(system);
        // Opening reports success although the port is still pending; a failure shows only later,
        // in the status.
        ASSERT_TRUE(out.Open(1));
        EXPECT_TRUE(out.IsOpening());
        out.NoteOn(1, 60, 100);
        // The qualified call skips the override above, which would ask for the future again, and
        // yields the capture port that logs into system.words.
        promise->set_value(opens ? system.CCaptureMidiSystem::Open(0) : nullptr);
        EXPECT_FALSE(out.IsOpening());
        EXPECT_EQ(out.IsOpen(), opens);
        EXPECT_EQ(out.GetStatus(), opens ? CMidiOut::kStatusOk : CMidiOut::kStatusOpenFailed);
        // The note sent during the opening reads from the low byte up: 0x90 is note-on for channel
        // 1, 0x3C is key 60 and 0x64 is velocity 100. After a failure nothing is logged.
        EXPECT_EQ(system.words, opens ? Words{0x643C90} : Words{});
    }
}

} // namespace

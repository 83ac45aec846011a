#include "CSequencerTestRig.h"
#include "TakeEntries.h"

#include "display/CKeyboardModel.h"
#include "display/VirtualKeys.h"
#include "view/CMidiInputPath.h"
#include "view/CPerformance.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// The keys as the view wires them: the keyboard's notes go to the performance, the panic
// clears the keyboard's marks after it.
struct Player {
    explicit Player(CSequencerRig& rig)
        : performance(rig.settings, rig.out, *rig.sequencer),
          input(rig.settings, rig.out, *rig.sequencer, marks, rig.clock) {
        // Base 480 at tempo 125: a thousand ticks a second, so that ticks read as milliseconds.
        rig.settings.Base = 480;
        rig.settings.Temp = 125;
        rig.settings.MetroOff = 1;
        keyboard.SetView(&performance);
    }

    CNoMarks marks;
    CKeyboardModel keyboard;
    CPerformance performance;
    CMidiInputPath input;
};

// Z plays note 36 from the lower manual's first key, slot 7; X the next white key, 38.
constexpr int kSlot7X = 7 * 12 + 6;
constexpr int kWhiteY = 40;

struct SilenceCase {
    const char* name;
    std::function<void(Player&)> silence;
    // Where X, played after the silence, sounds.
    int laterStatus;
    int laterNote;
};

const SilenceCase kSilences[] = {
    {"a channel change", [](Player& p) { p.performance.SelectChannel(2); }, 0x92, 38},
    {"a key shift change", [](Player& p) { p.performance.SetKeyShift(5); }, 0x90, 43},
    {"the panic",
     [](Player& p) {
         p.performance.Panic();
         p.keyboard.ClearMarks();
     },
     0x90, 38},
};

struct Step {
    int64_t time;
    std::function<void()> action;
};

// Note 36 held by Z and by the mouse, note 64 by the MIDI input, all on channel 1; the
// silence at +100 ms; the keys and the input let go at +200 ms; X played at +300 ms.
std::vector<Step> PlayAround(Player& p, const SilenceCase& c, int64_t start) {
    return {
        {start,
         [&p, start] {
             p.keyboard.OnPcKey(WM_KEYDOWN, 'Z');
             p.keyboard.OnLButtonDown(kSlot7X, kWhiteY);
             p.input.OnMessage(Message(0x90, 64, 70, start));
         }},
        {start + Milliseconds(100), [&p, &c] { c.silence(p); }},
        {start + Milliseconds(200),
         [&p, start] {
             p.keyboard.OnPcKey(WM_KEYUP, 'Z');
             p.keyboard.OnLButtonUp();
             p.input.OnMessage(Message(0x80, 64, 0, start + Milliseconds(200)));
         }},
        {start + Milliseconds(300), [&p] { p.keyboard.OnPcKey(WM_KEYDOWN, 'X'); }},
        {start + Milliseconds(400), [&p] { p.keyboard.OnPcKey(WM_KEYUP, 'X'); }},
    };
}

// What the device got in [from, to).
std::vector<uint32_t> SentBetween(const CSequencerRig& rig, int64_t from, int64_t to) {
    std::vector<uint32_t> words;
    for (const CSequencerRig::Sent& s : rig.sent) {
        if (s.time >= from && s.time < to) {
            words.push_back(s.word);
        }
    }
    return words;
}

} // namespace

TEST(SilencedHolds, ASilencedChannelEndsItsHoldsInTheTakeAndTheirKeysSendNothingMore) {
    for (const SilenceCase& c : kSilences) {
        SCOPED_TRACE(c.name);
        CSequencerRig rig;
        Player p(rig);
        // The downbeat after the bar of count-in comes at 2.4 s.
        for (Step& step : PlayAround(p, c, Milliseconds(3000))) {
            rig.At(step.time, std::move(step.action));
        }
        rig.At(Milliseconds(5000), [&] { rig.sequencer->Stop(); });
        rig.Record();

        EXPECT_EQ(AfterSetUp(*rig.sequencer), (std::vector<Stored>{
                                                  {600, 0x90, 36, 100},
                                                  {600, 0x90, 36, 100},
                                                  {600, 0x90, 64, 70},
                                                  {700, 0x90, 36, 0},
                                                  {700, 0x90, 36, 0},
                                                  {700, 0x90, 64, 0},
                                                  {900, c.laterStatus, c.laterNote, 100},
                                                  {1000, c.laterStatus, c.laterNote, 0},
                                              }));
        // Only the input's own note-off leaves when the keys go up: it goes where its note
        // went, as before.
        EXPECT_EQ(SentBetween(rig, Milliseconds(3200), Milliseconds(3300)),
                  (std::vector<uint32_t>{Word(0x80, 64, 0)}));
        EXPECT_EQ(SentBetween(rig, Milliseconds(3300), Milliseconds(3500)),
                  (std::vector<uint32_t>{Word(c.laterStatus, c.laterNote, 100),
                                         Word(c.laterStatus - 0x10, c.laterNote, 0)}));
    }
}

TEST(SilencedHolds, ASilencedChannelEndsItsHoldsInThePhraseWhoseSilenceThenComes) {
    for (const SilenceCase& c : kSilences) {
        SCOPED_TRACE(c.name);
        CSequencerRig rig;
        Player p(rig);
        for (const Step& step : PlayAround(p, c, Milliseconds(1000))) {
            rig.clock.now = step.time;
            step.action();
        }
        rig.clock.now = Milliseconds(11400);
        ASSERT_TRUE(rig.sequencer->TakePhrase());
        EXPECT_EQ(AfterSetUp(*rig.sequencer), (std::vector<Stored>{
                                                  {0, 0x90, 36, 100},
                                                  {0, 0x90, 36, 100},
                                                  {0, 0x90, 64, 70},
                                                  {100, 0x90, 36, 0},
                                                  {100, 0x90, 36, 0},
                                                  {100, 0x90, 64, 0},
                                                  {300, c.laterStatus, c.laterNote, 100},
                                                  {400, c.laterStatus, c.laterNote, 0},
                                              }));

        // Ten seconds after X nothing sounds: C (two above X) begins a new phrase.
        p.keyboard.OnPcKey(WM_KEYDOWN, 'C');
        rig.clock.now = Milliseconds(11500);
        p.keyboard.OnPcKey(WM_KEYUP, 'C');
        ASSERT_TRUE(rig.sequencer->TakePhrase());
        EXPECT_EQ(AfterSetUp(*rig.sequencer),
                  (std::vector<Stored>{{0, c.laterStatus, c.laterNote + 2, 100},
                                       {100, c.laterStatus, c.laterNote + 2, 0}}));
    }
}

/*
 * Records MIDI input into a take and checks the ticks at which it is stored. Steps are queued with
 * At(), Record() is called after them, and the take is read once it returns. CMidiInputPath passes
 * messages on with their receive stamps, which decide the tick, while notes and pedals ended by
 * ReleaseAll() or Stop() are stored at the time of that call.
 */
#include "CSequencerTestRig.h"
#include "TakeEntries.h"

#include "view/CMidiInputPath.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Base 480 at tempo 120: 960 ticks a second, about a millisecond each; the downbeat after the
// bar of count-in comes at 2.5 s.
constexpr uint64_t TickAt(int64_t ms) {
    // 2500 ms gives 2400 - 2400 = 0, and 3001 ms gives 2880 - 2400 = 480, as the division drops
    // the fraction. The result is unsigned, so ms must be at least 2500.
    return static_cast<uint64_t>(ms) * 960 / 1000 - 2400;
}

} // namespace

TEST(CMidiInputRecording, MessagesAreStoredAtTheirStampsWhateverTheDelayOfTheUiThread) {
    // Even the longest delay hands the messages over at 4699 ms, before the stop at 5000, so all
    // four runs must give the same take.
    for (const int64_t delay : {int64_t{0}, Milliseconds(3), Milliseconds(40), Milliseconds(700)}) {
        SCOPED_TRACE(delay);
        CSequencerRig rig;
        rig.settings.Base = 480;
        CNoMarks marks;
        CMidiInputPath path(rig.settings, rig.out, *rig.sequencer, marks, rig.clock);
        // After the downbeat at 2 s: a chord stamped together, its release, a bend and the
        // pedal; the user-interface thread takes them `delay` later, all in one pass.
        const std::vector<MidiInputMessage> received = {
            Message(0x90, 60, 100, Milliseconds(3001)), Message(0x90, 64, 90, Milliseconds(3001)),
            Message(0x90, 67, 80, Milliseconds(3001)),  Message(0xB0, 64, 127, Milliseconds(3250)),
            Message(0xE0, 0, 80, Milliseconds(3251)),   Message(0x80, 60, 0, Milliseconds(3600)),
            Message(0x90, 64, 0, Milliseconds(3601)),   Message(0x80, 67, 0, Milliseconds(3999)),
        };
        // The whole batch is handled at one moment, so ticks taken from the clock instead of the
        // stamps would all be equal.
        rig.At(Milliseconds(3999) + delay, [&] {
            for (const MidiInputMessage& message : received) {
                path.OnMessage(message);
            }
        });
        rig.At(Milliseconds(5000), [&] { rig.sequencer->Stop(); });
        rig.Record();
        // Note-offs are stored as 0x90 with velocity 0, whichever of the two forms came in.
        EXPECT_EQ(AfterSetUp(*rig.sequencer), (std::vector<Stored>{
                                                  {TickAt(3001), 0x90, 60, 100},
                                                  {TickAt(3001), 0x90, 64, 90},
                                                  {TickAt(3001), 0x90, 67, 80},
                                                  {TickAt(3250), 0xB0, 64, 127},
                                                  {TickAt(3251), 0xE0, 0, 80},
                                                  {TickAt(3600), 0x90, 60, 0},
                                                  {TickAt(3601), 0x90, 64, 0},
                                                  {TickAt(3999), 0x90, 67, 0},
                                                  // The pedal left down is lifted at the stop.
                                                  {TickAt(5000), 0xB0, 64, 0},
                                              }));
    }
}

TEST(CMidiInputRecording, AStampBeforeTheLastEntryFollowsItWithDeltaZero) {
    CSequencerRig rig;
    rig.settings.Base = 480;
    CNoMarks marks;
    CMidiInputPath path(rig.settings, rig.out, *rig.sequencer, marks, rig.clock);
    // A PC key stored at 3.2 s, then a keyboard note that arrived at 3.1 s but was taken later.
    rig.At(Milliseconds(3200), [&] { rig.sequencer->RecordNote(1, 50, 100); });
    // The stamp means tick 576, but the entry before it is already at 672, so the note moves up to
    // 672 rather than going back in time. Its note-off has a later stamp and keeps its own tick,
    // 864.
    rig.At(Milliseconds(3300), [&] { path.OnMessage(Message(0x90, 60, 100, Milliseconds(3100))); });
    rig.At(Milliseconds(3400), [&] { path.OnMessage(Message(0x90, 60, 0, Milliseconds(3400))); });
    // Note 50 is never released, so the stop ends it at tick 960.
    rig.At(Milliseconds(3500), [&] { rig.sequencer->Stop(); });
    rig.Record();
    EXPECT_EQ(AfterSetUp(*rig.sequencer), (std::vector<Stored>{
                                              {TickAt(3200), 0x90, 50, 100},
                                              {TickAt(3200), 0x90, 60, 100},
                                              {TickAt(3400), 0x90, 60, 0},
                                              {TickAt(3500), 0x90, 50, 0},
                                          }));
}

TEST(CMidiInputRecording, NotesStillHeldWhenTheInputClosesEndInTheTakeAtThatMoment) {
    CSequencerRig rig;
    rig.settings.Base = 480;
    CNoMarks marks;
    CMidiInputPath path(rig.settings, rig.out, *rig.sequencer, marks, rig.clock);
    rig.At(Milliseconds(3000), [&] {
        path.OnMessage(Message(0x90, 60, 100, Milliseconds(3000)));
        path.OnMessage(Message(0xB0, 64, 127, Milliseconds(3000)));
    });
    // Ends note and pedal at tick 768 and leaves nothing held, so the stop 200 ms later adds no
    // entries for them.
    rig.At(Milliseconds(3300), [&] { path.ReleaseAll(); });
    rig.At(Milliseconds(3500), [&] { rig.sequencer->Stop(); });
    rig.Record();
    EXPECT_EQ(AfterSetUp(*rig.sequencer), (std::vector<Stored>{
                                              {TickAt(3000), 0x90, 60, 100},
                                              {TickAt(3000), 0xB0, 64, 127},
                                              {TickAt(3300), 0x90, 60, 0},
                                              {TickAt(3300), 0xB0, 64, 0},
                                          }));
}

TEST(CMidiInputRecording, NothingIsStoredOutsideARecordingNorAnythingButChannelMessages) {
    CSequencerRig rig;
    // Called before Record(), so nothing is recording yet.
    rig.sequencer->RecordMessage(0x90, 60, 100, 0);
    rig.At(Milliseconds(3000), [&] {
        // Four messages refused during the recording: a system status, a first byte without the
        // status bit, a data byte above 127 and one below 0.
        rig.sequencer->RecordMessage(0xF8, 0, 0, Milliseconds(3000));
        rig.sequencer->RecordMessage(0x40, 0, 0, Milliseconds(3000));
        rig.sequencer->RecordMessage(0x90, 128, 100, Milliseconds(3000));
        rig.sequencer->RecordMessage(0x90, 60, -1, Milliseconds(3000));
    });
    rig.At(Milliseconds(3500), [&] { rig.sequencer->Stop(); });
    rig.Record();
    EXPECT_EQ(rig.sequencer->GetTakeLength(), 128u);
}

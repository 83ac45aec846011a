/*
 * Checks CMidiOut against systems that record the words sent, the port last opened and the number
 * of resets. A table pairs each call with the words it must send, where none means the message was
 * dropped. The other tests cover the device list, in which number 0 is the mapper and number k the
 * system's port k - 1, and the life of the open port: it is reset and closed when another replaces
 * it, on Close() and on destruction.
 */
#include "midi/CMidiOut.h"
#include "midi/CCaptureMidiSystem.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Bytes in wire order (status, data 1, data 2) as the word the port receives.
constexpr uint32_t Word(uint32_t status, uint32_t data1, uint32_t data2) {
    // The status sits in the lowest byte: Word(0xB0, 0x20, 0x7F) is 0x7F20B0, the very value given
    // to SendShortMsg() in the table.
    return status | (data1 << 8) | (data2 << 16);
}

// One row of the table: call is only the label shown when the row fails, while send makes the
// call.
struct MessageCase {
    const char* call;
    std::function<void(CMidiOut&)> send;
    std::vector<uint32_t> words;
};

std::vector<uint32_t> AllSoundOffWords() {
    std::vector<uint32_t> words;
    // 0xB0 to 0xBF are the control change statuses of the 16 channels. Their order matters, as
    // whole lists are compared.
    for (uint32_t status = 0xB0; status <= 0xBF; ++status) {
        words.push_back(Word(status, 0x78, 0x00));
    }
    return words;
}

std::vector<uint32_t> PanicWords() {
    std::vector<uint32_t> words;
    for (uint32_t status = 0xB0; status <= 0xBF; ++status) {
        // On each channel the pedal is lifted first, then come all notes off (0x7B) and all sound
        // off (0x78). With the pedal still down, a synthesizer may go on sounding notes after all
        // notes off.
        words.insert(words.end(),
                     {Word(status, 0x40, 0), Word(status, 0x7B, 0), Word(status, 0x78, 0)});
    }
    return words;
}

// The table is built on the first call and kept, so the returned reference stays valid.
const std::vector<MessageCase>& MessageCases() {
    // Channels and programs count from 1 but go out from 0, so channel 16 with program 128 becomes
    // 0xCF, 0x7F. Both bank controllers, 0x00 and 0x20, go before the program change, since a bank
    // takes effect with the program change after it. A pitch bend is split into seven-bit halves,
    // low first: 1000 = 7 * 128 + 104 gives 0x68, 0x07. One argument out of range drops the whole
    // call, so a bad bank sends no program change either.
    static const std::vector<MessageCase> cases = {
        {"SendProgram(1, 1, 0, 0)",
         [](CMidiOut& out) { out.SendProgram(1, 1, 0, 0); },
         {Word(0xB0, 0x00, 0x00), Word(0xB0, 0x20, 0x00), Word(0xC0, 0x00, 0x00)}},
        {"SendProgram(16, 128, 127, 127)",
         [](CMidiOut& out) { out.SendProgram(16, 128, 127, 127); },
         {Word(0xBF, 0x00, 0x7F), Word(0xBF, 0x20, 0x7F), Word(0xCF, 0x7F, 0x00)}},
        {"SendProgram(1, 129, 0, 0)", [](CMidiOut& out) { out.SendProgram(1, 129, 0, 0); }, {}},
        {"SendProgram(1, 1, 128, 0)", [](CMidiOut& out) { out.SendProgram(1, 1, 128, 0); }, {}},
        {"SendProgram(1, 1, 0, 128)", [](CMidiOut& out) { out.SendProgram(1, 1, 0, 128); }, {}},
        {"SendProgram(17, 1, 0, 0)", [](CMidiOut& out) { out.SendProgram(17, 1, 0, 0); }, {}},
        {"NoteOn(1, 60, 100)",
         [](CMidiOut& out) { out.NoteOn(1, 60, 100); },
         {Word(0x90, 0x3C, 0x64)}},
        {"NoteOff(1, 60)", [](CMidiOut& out) { out.NoteOff(1, 60); }, {Word(0x80, 0x3C, 0x00)}},
        {"SendVolume(10, 100)",
         [](CMidiOut& out) { out.SendVolume(10, 100); },
         {Word(0xB9, 0x07, 0x64)}},
        {"SendVolume(1, 128)", [](CMidiOut& out) { out.SendVolume(1, 128); }, {}},
        {"SendVolume(17, 100)", [](CMidiOut& out) { out.SendVolume(17, 100); }, {}},
        {"SendPan(1, 64)", [](CMidiOut& out) { out.SendPan(1, 64); }, {Word(0xB0, 0x0A, 0x40)}},
        {"SendPan(1, 128)", [](CMidiOut& out) { out.SendPan(1, 128); }, {}},
        {"SendReverb(1, 40)",
         [](CMidiOut& out) { out.SendReverb(1, 40); },
         {Word(0xB0, 0x5B, 0x28)}},
        {"SendReverb(1, 128)", [](CMidiOut& out) { out.SendReverb(1, 128); }, {}},
        {"SendChorus(1, 0)", [](CMidiOut& out) { out.SendChorus(1, 0); }, {Word(0xB0, 0x5D, 0x00)}},
        {"SendChorus(17, 0)", [](CMidiOut& out) { out.SendChorus(17, 0); }, {}},
        {"SendPitchBend(1, 8192)",
         [](CMidiOut& out) { out.SendPitchBend(1, 8192); },
         {Word(0xE0, 0x00, 0x40)}},
        {"SendPitchBend(1, 1000)",
         [](CMidiOut& out) { out.SendPitchBend(1, 1000); },
         {Word(0xE0, 0x68, 0x07)}},
        {"SendPitchBend(16, 16383)",
         [](CMidiOut& out) { out.SendPitchBend(16, 16383); },
         {Word(0xEF, 0x7F, 0x7F)}},
        {"SendPitchBend(1, 16384)", [](CMidiOut& out) { out.SendPitchBend(1, 16384); }, {}},
        {"ChannelSoundOff(1)",
         [](CMidiOut& out) { out.ChannelSoundOff(1); },
         {Word(0xB0, 0x78, 0x00)}},
        {"ChannelSoundOff(17)", [](CMidiOut& out) { out.ChannelSoundOff(17); }, {}},
        {"AllSoundOff()", [](CMidiOut& out) { out.AllSoundOff(); }, AllSoundOffWords()},
        {"Panic()", [](CMidiOut& out) { out.Panic(); }, PanicWords()},
        {"SendSustain(3, 127)",
         [](CMidiOut& out) { out.SendSustain(3, 127); },
         {Word(0xB2, 0x40, 0x7F)}},
        {"SendSustain(16, 0)",
         [](CMidiOut& out) { out.SendSustain(16, 0); },
         {Word(0xBF, 0x40, 0)}},
        {"SendSustain(0, 127)", [](CMidiOut& out) { out.SendSustain(0, 127); }, {}},
        {"SendShortMsg(0x7F20B0)",
         [](CMidiOut& out) { out.SendShortMsg(0x7F20B0); },
         {Word(0xB0, 0x20, 0x7F)}},
        // Values below the ranges come only from a hand-edited settings file; they are dropped
        // rather than sent on another channel or as another message.
        {"SendProgram(0, 1, 0, 0)", [](CMidiOut& out) { out.SendProgram(0, 1, 0, 0); }, {}},
        {"SendProgram(1, 0, 0, 0)", [](CMidiOut& out) { out.SendProgram(1, 0, 0, 0); }, {}},
        {"SendProgram(1, 1, -1, 0)", [](CMidiOut& out) { out.SendProgram(1, 1, -1, 0); }, {}},
        {"SendVolume(0, 100)", [](CMidiOut& out) { out.SendVolume(0, 100); }, {}},
        {"SendPan(1, -1)", [](CMidiOut& out) { out.SendPan(1, -1); }, {}},
        {"SendPitchBend(1, -1)", [](CMidiOut& out) { out.SendPitchBend(1, -1); }, {}},
        {"ChannelSoundOff(0)", [](CMidiOut& out) { out.ChannelSoundOff(0); }, {}},
    };
    return cases;
}

} // namespace

TEST(CMidiOut, SendsTheWordsOfEachMessageOrNothingBeyondItsGuard) {
    for (const MessageCase& c : MessageCases()) {
        SCOPED_TRACE(c.call);
        // A new system for each row keeps the words of one call out of the next.
        CCaptureMidiSystem system;
        CMidiOut out(system);
        ASSERT_TRUE(out.Open(0));
        c.send(out);
        EXPECT_EQ(system.words, c.words);
    }
}

TEST(CMidiOut, MessagesWithoutAnOpenDeviceAreLost) {
    CCaptureMidiSystem system({"A"});
    CMidiOut out(system);
    // A port exists here, so it is the missing Open() that loses the messages.
    out.NoteOn(1, 60, 100);
    out.AllSoundOff();
    EXPECT_TRUE(system.words.empty());
}

TEST(CMidiOut, ListsTheMapperFirstThenEveryPortByName) {
    CCaptureMidiSystem system({"Midi Through:Midi Through Port-0 14:0", "midi-monitor:input"});
    CMidiOut out(system);
    // The count leaves out the mapper, so valid numbers run from 0 to the count itself, here 0 to
    // 2.
    EXPECT_EQ(out.GetDeviceCount(), 2);
    EXPECT_EQ(out.GetDeviceName(0), "MIDI Mapper");
    EXPECT_EQ(out.GetDeviceName(1), "Midi Through:Midi Through Port-0 14:0");
    EXPECT_EQ(out.GetDeviceName(2), "midi-monitor:input");
    EXPECT_EQ(out.GetStatus(), CMidiOut::kStatusOk);
    EXPECT_STREQ(out.GetStatusText(), "");
}

namespace {

// Ports whose program has quit, for as long as `away` says.
class CAwayMidiSystem : public CCaptureMidiSystem {
public:
    using CCaptureMidiSystem::CCaptureMidiSystem;
    // Fails with null for negative identifiers. The ports it gives swallow messages, so only their
    // state matters.
    std::unique_ptr<IMidiPort> Open(int identifier) override {
        class CAwayPort : public IMidiPort {
        public:
            // Holds a reference, not a copy, so a change of the system's flag shows at once in a
            // port already open. The system must outlive its ports.
            explicit CAwayPort(const bool& away) : m_away(away) {}
            void SendShortMsg(uint32_t) override {}
            void Reset() override {}
            State GetState() override { return m_away ? State::kAway : State::kOpen; }

        private:
            const bool& m_away;
        };
        return identifier >= 0 ? std::make_unique<CAwayPort>(away) : nullptr;
    }
    bool away = false;
};

} // namespace

// The user's Device number keeps meaning the same port while its program is gone.
TEST(CMidiOut, AnAbsentPortKeepsItsPlaceMarkedAbsent) {
    CAwayMidiSystem system({"synth:in", "other:in"});
    CMidiOut out(system);
    ASSERT_TRUE(out.Open(2));
    system.away = true;
    EXPECT_TRUE(out.IsAway());
    EXPECT_EQ(out.GetDeviceCount(), 2);
    EXPECT_EQ(out.GetDeviceName(1), "synth:in");
    // Only the open port gets the mark, and the count stays 2, so no number shifts. The name
    // follows the port's present state: it is plain again once the flag is cleared.
    EXPECT_EQ(out.GetDeviceName(2), "other:in（不在）");
    system.away = false;
    EXPECT_EQ(out.GetDeviceName(2), "other:in");
}

TEST(CMidiOut, WithoutPortsListsTheMapperAloneAndStillOpensIt) {
    CCaptureMidiSystem system;
    CMidiOut out(system);
    // A count of 0 does not stop number 0 from opening, as the mapper is not counted.
    EXPECT_EQ(out.GetDeviceCount(), 0);
    EXPECT_EQ(out.GetDeviceName(0), "MIDI Mapper");
    EXPECT_EQ(out.GetStatus(), CMidiOut::kStatusNoDevice);
    EXPECT_STREQ(out.GetStatusText(), "MIDI音源を使用できません。");

    // A successful open keeps the status of the last failure.
    EXPECT_TRUE(out.Open(0));
    EXPECT_EQ(system.lastOpened, IMidiSystem::kMapper);
    EXPECT_EQ(out.GetStatus(), CMidiOut::kStatusNoDevice);
}

TEST(CMidiOut, OpenNumbersTheMapperZeroAndPortKAsK) {
    struct Case {
        int number;
        int identifier;
    };
    for (const Case c : {Case{0, IMidiSystem::kMapper}, Case{1, 0}, Case{2, 1}}) {
        SCOPED_TRACE(c.number);
        CCaptureMidiSystem system({"A", "B"});
        CMidiOut out(system);
        EXPECT_TRUE(out.Open(c.number));
        EXPECT_TRUE(out.IsOpen());
        EXPECT_EQ(system.lastOpened, c.identifier);
        EXPECT_EQ(system.openPorts, 1);
    }
}

TEST(CMidiOut, OpenBeyondTheListFailsAndKeepsTheOpenDevice) {
    CCaptureMidiSystem system({"A", "B"});
    CMidiOut out(system);
    ASSERT_TRUE(out.Open(1));
    // Two ports allow numbers 0 to 2. Number 3 is refused before the old port is touched, so there
    // is no reset and the note below still arrives.
    EXPECT_FALSE(out.Open(3));
    EXPECT_EQ(out.GetStatus(), CMidiOut::kStatusNoDevice);
    EXPECT_EQ(system.openPorts, 1);
    EXPECT_EQ(system.resets, 0);
    out.NoteOn(1, 60, 100);
    EXPECT_EQ(system.words, std::vector<uint32_t>{Word(0x90, 0x3C, 0x64)});
}

TEST(CMidiOut, FailedOpenResetsAndClosesTheOldDeviceAndLeavesNoneOpen) {
    CCaptureMidiSystem system({"A", "B"});
    CMidiOut out(system);
    ASSERT_TRUE(out.Open(1));
    // Number 2 is in the list, so the old port is given up even though the new one then fails to
    // open. Nothing is left to go back to, and the note below is lost.
    system.failOpen = true;
    EXPECT_FALSE(out.Open(2));
    EXPECT_EQ(out.GetStatus(), CMidiOut::kStatusOpenFailed);
    EXPECT_STREQ(out.GetStatusText(),
                 "MIDI音源がすでに使用されているか、その他の理由で使用できません。");
    EXPECT_FALSE(out.IsOpen());
    EXPECT_EQ(system.resets, 1);
    EXPECT_EQ(system.openPorts, 0);
    out.NoteOn(1, 60, 100);
    EXPECT_TRUE(system.words.empty());
}

TEST(CMidiOut, ReopeningResetsTheOldDeviceFirst) {
    CCaptureMidiSystem system({"A", "B"});
    CMidiOut out(system);
    ASSERT_TRUE(out.Open(1));
    ASSERT_TRUE(out.Open(2));
    // The one reset belongs to port A, which was closed to make room for B.
    EXPECT_EQ(system.resets, 1);
    EXPECT_EQ(system.openPorts, 1);
    EXPECT_EQ(system.lastOpened, 1);
}

TEST(CMidiOut, CloseAndDestructionResetTheDeviceOnce) {
    CCaptureMidiSystem system({"A"});
    {
        CMidiOut out(system);
        ASSERT_TRUE(out.Open(1));
        out.Close();
        EXPECT_FALSE(out.IsOpen());
        EXPECT_EQ(system.resets, 1);
        EXPECT_EQ(system.openPorts, 0);
        // Nothing is open by now, so a second Close() must not reset again.
        out.Close();
        EXPECT_EQ(system.resets, 1);

        // Opened again so that the destructor has a port to reset, which brings the count to 2.
        ASSERT_TRUE(out.Open(1));
    }
    EXPECT_EQ(system.resets, 2);
    EXPECT_EQ(system.openPorts, 0);
}

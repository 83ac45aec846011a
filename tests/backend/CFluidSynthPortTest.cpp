#include "midi/CFluidSynthPort.h"
#include "BackendTestSupport.h"
#include "PitchEstimate.h"
#include "midi/CMidiOut.h"
#include "midi/CSystemMidi.h"
#include "midi/JackServer.h"
#include "settings/CSettings.h"
#include "view/CSoundFontChange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Lends CMidiOut the synthesizer the test renders, so the words take the program's own road.
class CBorrowedSynthSystem : public IMidiSystem {
public:
    explicit CBorrowedSynthSystem(CFluidSynthPort& synth) : m_synth(synth) {}

    int GetPortCount() override { return 0; }
    std::string GetPortName(int) override { return {}; }
    std::unique_ptr<IMidiPort> Open(int identifier) override {
        if (identifier != kMapper) {
            return nullptr;
        }
        return std::make_unique<CBorrowedPort>(m_synth, words);
    }

    /// Every word sent, in order.
    std::vector<uint32_t> words;

private:
    class CBorrowedPort : public IMidiPort {
    public:
        CBorrowedPort(CFluidSynthPort& synth, std::vector<uint32_t>& words)
            : m_synth(synth), m_words(words) {}
        void SendShortMsg(uint32_t word) override {
            m_words.push_back(word);
            m_synth.SendShortMsg(word);
        }
        void Reset() override { m_synth.Reset(); }
        ISoundFontPlayer* SoundFontPlayer() override { return &m_synth; }

    private:
        CFluidSynthPort& m_synth;
        std::vector<uint32_t>& m_words;
    };

    CFluidSynthPort& m_synth;
};

// Mono mix of `seconds` of what the synthesizer plays now.
std::vector<float> RenderMono(CFluidSynthPort& synth, double seconds) {
    const auto frames = static_cast<std::size_t>(seconds * synth.GetSampleRate());
    std::vector<float> stereo(2 * frames);
    synth.Render(stereo);
    std::vector<float> mono(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        mono[i] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
    }
    return mono;
}

double Rms(const std::vector<float>& samples) {
    double sum = 0.0;
    for (const float sample : samples) {
        sum += double(sample) * sample;
    }
    return std::sqrt(sum / double(samples.size()));
}

float Peak(const std::vector<float>& samples) {
    float peak = 0.0f;
    for (const float sample : samples) {
        peak = std::max(peak, std::abs(sample));
    }
    return peak;
}

double EstimatePitch(const std::vector<float>& x, double sampleRate) {
    return BackendTest::EstimatePitch(x, sampleRate, 50.0, 2000.0);
}

// The pieces of a RIFF file: little-endian numbers, fixed-width names, chunks and lists.
void Put16(std::string& out, uint32_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void Put32(std::string& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

void PutName(std::string& out, std::string_view name) {
    std::string field(20, '\0');
    field.replace(0, name.size(), name);
    out += field;
}

std::string Chunk(std::string_view id, const std::string& body) {
    std::string out(id);
    Put32(out, static_cast<uint32_t>(body.size()));
    out += body;
    if (body.size() % 2 != 0) {
        out.push_back('\0');
    }
    return out;
}

std::string List(std::string_view type, const std::string& body) {
    return Chunk("LIST", std::string(type) + body);
}

constexpr double kTestFontPitch = 300.0;

// A SoundFont of one looped sine wave at 300 Hz on key 60, played as it is by program 5 of
// bank 0 and an octave higher by program 5 of bank 8: the smallest font whose banks tell
// themselves apart by pitch, whatever General MIDI SoundFont the machine has.
void WriteBankTestSoundFont(const std::filesystem::path& path) {
    constexpr uint32_t kRate = 48000;
    constexpr uint32_t kPeriod = 160; // 48000 / 300
    constexpr uint32_t kLength = 20 * kPeriod;
    enum Generator : uint32_t { kInstrument = 41, kCoarseTune = 51, kSampleId = 53, kLoop = 54 };

    std::string samples;
    for (uint32_t i = 0; i < kLength; ++i) {
        const double phase = 2.0 * std::numbers::pi * double(i % kPeriod) / double(kPeriod);
        Put16(samples,
              static_cast<uint32_t>(static_cast<int16_t>(16000.0 * std::sin(phase))) & 0xFFFF);
    }
    samples.append(2 * 46, '\0'); // the zeros every sample must be followed by

    std::string info;
    {
        std::string version;
        Put16(version, 2);
        Put16(version, 1);
        info = Chunk("ifil", version) + Chunk("isng", std::string("EMU8000\0", 8)) +
               Chunk("INAM", std::string("Banks\0", 6));
    }

    std::string phdr;
    const auto putPreset = [&phdr](std::string_view name, uint32_t program, uint32_t bank,
                                   uint32_t bag) {
        PutName(phdr, name);
        Put16(phdr, program);
        Put16(phdr, bank);
        Put16(phdr, bag);
        Put32(phdr, 0);
        Put32(phdr, 0);
        Put32(phdr, 0);
    };
    putPreset("Plain", 4, 0, 0);
    putPreset("Octave", 4, 8, 1);
    putPreset("EOP", 0, 0, 2);

    // Bag k of the presets and instruments starts at generator `starts[k]`; no modulators.
    const auto bags = [](std::initializer_list<uint32_t> starts) {
        std::string out;
        for (const uint32_t start : starts) {
            Put16(out, start);
            Put16(out, 0);
        }
        return out;
    };
    const auto generators = [](std::initializer_list<std::pair<uint32_t, uint32_t>> list) {
        std::string out;
        for (const auto& [generator, amount] : list) {
            Put16(out, generator);
            Put16(out, amount);
        }
        return out;
    };
    const std::string noModulator(10, '\0');

    std::string inst;
    PutName(inst, "Plain");
    Put16(inst, 0);
    PutName(inst, "Octave");
    Put16(inst, 1);
    PutName(inst, "EOI");
    Put16(inst, 2);

    std::string shdr;
    PutName(shdr, "Sine");
    for (const uint32_t value : {0u, kLength, kPeriod, kLength - kPeriod, kRate}) {
        Put32(shdr, value);
    }
    shdr.push_back(60); // original key
    shdr.push_back(0);  // pitch correction
    Put16(shdr, 0);     // no linked sample
    Put16(shdr, 1);     // mono
    shdr.append(46, '\0');

    const std::string pdta =
        Chunk("phdr", phdr) + Chunk("pbag", bags({0, 1, 2})) + Chunk("pmod", noModulator) +
        Chunk("pgen", generators({{kInstrument, 0}, {kInstrument, 1}, {0, 0}})) +
        Chunk("inst", inst) + Chunk("ibag", bags({0, 2, 5})) + Chunk("imod", noModulator) +
        Chunk("igen", generators({{kLoop, 1},
                                  {kSampleId, 0},
                                  {kCoarseTune, 12},
                                  {kLoop, 1},
                                  {kSampleId, 0},
                                  {0, 0}})) +
        Chunk("shdr", shdr);
    const std::string body = std::string("sfbk") + List("INFO", info) +
                             List("sdta", Chunk("smpl", samples)) + List("pdta", pdta);
    std::ofstream(path, std::ios::binary) << Chunk("RIFF", body);
}

// What rings after short claves with a full reverb send: the reverb, a quarter of it without.
double TailOfClaves(CFluidSynthPort& synth) {
    CBorrowedSynthSystem system(synth);
    CMidiOut out(system);
    out.Open(0);
    out.SendReverb(10, 127);
    out.NoteOn(10, 75, 110);
    RenderMono(synth, 0.1);
    out.NoteOff(10, 75);
    RenderMono(synth, 0.1);
    return Rms(RenderMono(synth, 0.4));
}

class BuiltInSynthesizer : public testing::Test {
protected:
    void SetUp() override {
        m_pSynth = CFluidSynthPort::OpenWithoutAudio();
        ASSERT_NE(m_pSynth, nullptr) << "no General MIDI SoundFont on this machine";
    }

    std::unique_ptr<CFluidSynthPort> m_pSynth;
};

} // namespace

TEST_F(BuiltInSynthesizer, MiddleCOnThePianoSoundsAt261HzAndTheResetSilencesIt) {
    CBorrowedSynthSystem system(*m_pSynth);
    CMidiOut out(system);
    ASSERT_TRUE(out.Open(0));
    out.SendProgram(1, 1, 0, 0);
    out.NoteOn(1, 60, 100);

    RenderMono(*m_pSynth, 0.2); // past the attack
    const std::vector<float> tone = RenderMono(*m_pSynth, 0.5);
    EXPECT_GT(Rms(tone), 0.01) << "too quiet to play along with";
    EXPECT_NEAR(EstimatePitch(tone, m_pSynth->GetSampleRate()), 261.63, 0.02 * 261.63);

    out.Close();
    const std::vector<float> after = RenderMono(*m_pSynth, 0.2);
    EXPECT_LT(*std::max_element(after.begin(), after.end(),
                                [](float a, float b) { return std::abs(a) < std::abs(b); }),
              1e-4f);
}

TEST_F(BuiltInSynthesizer, PitchBendAndNoteOffReachTheVoice) {
    CBorrowedSynthSystem system(*m_pSynth);
    CMidiOut out(system);
    ASSERT_TRUE(out.Open(0));
    out.SendProgram(1, 1, 0, 0);
    // Full bend up is two semitones: C4 becomes D4.
    out.SendPitchBend(1, 16383);
    out.NoteOn(1, 60, 100);
    RenderMono(*m_pSynth, 0.2); // past the attack
    EXPECT_NEAR(EstimatePitch(RenderMono(*m_pSynth, 0.5), m_pSynth->GetSampleRate()), 293.66,
                0.02 * 293.66);

    out.NoteOff(1, 60);
    RenderMono(*m_pSynth, 2.0);
    EXPECT_LT(Rms(RenderMono(*m_pSynth, 0.2)), 1e-3);
}

struct CloseCase {
    const char* name;
    int channel;
    int program; // 0 keeps the channel's own, as the drum channel does
    int key;
    int effects; // reverb and chorus send
    bool heldByPedal;
};

// Voices with long releases, full effect sends, a pedal holding a released note and a cymbal:
// whatever rings on after the close, its release, the reverb or the chorus, is heard.
constexpr std::array<CloseCase, 5> kCloseCases = {{
    {"piano", 1, 1, 60, 40, false},
    {"strings, full reverb and chorus", 1, 49, 55, 127, false},
    {"pad held by the sustain pedal", 2, 89, 48, 127, true},
    {"choir, full reverb and chorus", 3, 53, 67, 127, false},
    {"crash cymbal on the drum channel", 10, 0, 49, 127, false},
}};

TEST_F(BuiltInSynthesizer, ClosingTheDeviceSilencesVoicesReverbAndChorusWithin10ms) {
    for (const CloseCase& test : kCloseCases) {
        SCOPED_TRACE(test.name);
        auto synth = CFluidSynthPort::OpenWithoutAudio();
        ASSERT_NE(synth, nullptr);
        CBorrowedSynthSystem system(*synth);
        CMidiOut out(system);
        ASSERT_TRUE(out.Open(0));
        if (test.program != 0) {
            out.SendProgram(test.channel, test.program, 0, 0);
        }
        out.SendReverb(test.channel, test.effects);
        out.SendChorus(test.channel, test.effects);
        if (test.heldByPedal) {
            out.SendShortMsg(static_cast<uint32_t>(0xB0 + test.channel - 1) | (64u << 8) |
                             (127u << 16));
        }
        out.NoteOn(test.channel, test.key, 110);
        RenderMono(*synth, 0.3);
        if (test.heldByPedal) {
            out.NoteOff(test.channel, test.key);
        }
        EXPECT_GT(Rms(RenderMono(*synth, 0.3)), 1e-3) << "the case plays nothing";

        out.Close();
        RenderMono(*synth, 0.01);
        EXPECT_LT(Peak(RenderMono(*synth, 1.0)), 1e-4f);
    }
}

// The close mutes the effects; the next note must have them back, or the reopened synthesizer
// would sound dry. The claves are short: what rings after them is the reverb, a quarter of it
// without.
TEST_F(BuiltInSynthesizer, AfterACloseTheNextNoteHasItsReverbAsOnAFreshSynthesizer) {
    const double fresh = TailOfClaves(*m_pSynth);

    auto reopened = CFluidSynthPort::OpenWithoutAudio();
    ASSERT_NE(reopened, nullptr);
    {
        CBorrowedSynthSystem system(*reopened);
        CMidiOut out(system);
        out.Open(0);
        out.NoteOn(1, 60, 100);
        RenderMono(*reopened, 0.2);
        out.Close();
        RenderMono(*reopened, 1.0);
    }
    EXPECT_NEAR(TailOfClaves(*reopened), fresh, 0.2 * fresh);
}

// Reverb and chorus are switched off while nothing sounds for long; the next note must switch
// them on again.
TEST_F(BuiltInSynthesizer, AfterALongSilenceTheNextNoteHasItsReverbAsOnAFreshSynthesizer) {
    const double fresh = TailOfClaves(*m_pSynth);

    auto idle = CFluidSynthPort::OpenWithoutAudio();
    ASSERT_NE(idle, nullptr);
    RenderMono(*idle, 5.0);
    EXPECT_NEAR(TailOfClaves(*idle), fresh, 0.2 * fresh);
}

int64_t SteadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Index of the first sample that is not silent, or the size when there is none.
std::size_t Onset(const std::vector<float>& samples) {
    const auto it = std::find_if(samples.begin(), samples.end(),
                                 [](float sample) { return std::abs(sample) > 1e-6f; });
    return static_cast<std::size_t>(it - samples.begin());
}

// Each note is handed over ahead and the next 0.2 s are rendered at once, as if heard as they
// are rendered: the note starts in FluidSynth's 64-frame block that holds its time, not at the
// start of what was rendered.
TEST_F(BuiltInSynthesizer, ANoteSentAheadStartsInTheBlockThatHoldsItsTime) {
    EXPECT_EQ(m_pSynth->LookAhead(), 0) << "ahead of an audio that has not run";
    m_pSynth->SendShortMsg(0xC0);
    RenderMono(*m_pSynth, 0.01);
    // What is rendered at a time, and a margin for a late sender.
    EXPECT_GT(m_pSynth->LookAhead(), kSenderLateWakeNs);
    for (const int64_t ahead : {3'000'000LL, 20'000'000LL, 57'300'000LL, 101'000'000LL}) {
        SCOPED_TRACE(ahead);
        const int64_t due = SteadyNow() + ahead;
        m_pSynth->SendShortMsgAt(0x00643C90, due);
        // Counted from just before the rendering, which may start late on a loaded machine.
        const int64_t rendered = SteadyNow();
        const std::vector<float> heard = RenderMono(*m_pSynth, 0.2);
        const double expected =
            static_cast<double>(due - rendered) * 1e-9 * m_pSynth->GetSampleRate();
        EXPECT_NEAR(static_cast<double>(Onset(heard)), expected, 64.0 + 8.0);
        m_pSynth->Reset();
        RenderMono(*m_pSynth, 0.05);
    }
}

TEST_F(BuiltInSynthesizer, AWithdrawnNoteDoesNotSoundAndItsReleaseComesAtOnce) {
    const int64_t now = SteadyNow();
    m_pSynth->SendShortMsgAt(0x00643C90, now + 30'000'000);
    m_pSynth->WithdrawPending();
    EXPECT_LT(Peak(RenderMono(*m_pSynth, 0.2)), 1e-6f);

    // A note held by the sustain pedal: lifting it was due later, withdrawing plays it now.
    m_pSynth->SendShortMsg(0x007F40B0);
    m_pSynth->SendShortMsg(0x00643C90);
    m_pSynth->SendShortMsg(0x00003C90);
    RenderMono(*m_pSynth, 0.1);
    m_pSynth->SendShortMsgAt(0x000040B0, SteadyNow() + 10'000'000'000);
    m_pSynth->WithdrawPending();
    RenderMono(*m_pSynth, 2.0);
    EXPECT_LT(Rms(RenderMono(*m_pSynth, 0.2)), 1e-3) << "the pedal still holds the note";
}

// The system's SoundFont need not hold a variation bank (TimGM6mb has none), so the test
// brings its own.
TEST(BuiltInSynthesizerBanks, BankSelectChoosesTheVariationAndAMissingBankFallsBackToBankZero) {
    const std::filesystem::path soundFont = std::filesystem::current_path() / "banks.sf2";
    WriteBankTestSoundFont(soundFont);
    // Sent at once, or handed over ahead as playback does: the program's samples are then read
    // before its time comes, from the bank chosen before it.
    const auto pitchOf = [&soundFont](int bankMsb, bool ahead) {
        auto synth = CFluidSynthPort::OpenWithoutAudio(soundFont.string());
        if (synth == nullptr) {
            ADD_FAILURE() << "the test SoundFont does not load";
            return 0.0;
        }
        CBorrowedSynthSystem system(*synth);
        CMidiOut out(system);
        out.Open(0);
        if (ahead) {
            const int64_t due = SteadyNow() + 5'000'000;
            synth->SendShortMsgAt(static_cast<uint32_t>(0xB0 | bankMsb << 16), due);
            synth->SendShortMsgAt(0x04C0, due);
            synth->SendShortMsgAt(0x00643C90, due);
        } else {
            out.SendProgram(1, 5, bankMsb, 0);
            out.NoteOn(1, 60, 100);
        }
        RenderMono(*synth, 0.05);
        return EstimatePitch(RenderMono(*synth, 0.2), synth->GetSampleRate());
    };
    for (const bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "handed over ahead" : "at once");
        EXPECT_NEAR(pitchOf(0, ahead), kTestFontPitch, 0.01 * kTestFontPitch);
        EXPECT_NEAR(pitchOf(8, ahead), 2.0 * kTestFontPitch, 0.01 * 2.0 * kTestFontPitch);
        EXPECT_NEAR(pitchOf(9, ahead), kTestFontPitch, 0.01 * kTestFontPitch);
    }
}

TEST(BuiltInSynthesizerAudio, DoesNotOpenWhenNoAudioDriverStarts) {
    const std::array<const char*, 1> missing = {"no-such-driver"};
    EXPECT_EQ(CFluidSynthPort::Open(missing), nullptr);
    EXPECT_EQ(CFluidSynthPort::Open({}), nullptr);
}

namespace {

// Polls the change, rendering meanwhile as the audio thread would, until it ends; the reports
// in order.
std::vector<CSoundFontChange::Report> FinishChange(CSoundFontChange& change,
                                                   CFluidSynthPort& synth) {
    std::vector<CSoundFontChange::Report> reports;
    for (int i = 0; i < 2000 && change.IsLoading(); ++i) {
        reports.push_back(change.Poll());
        RenderMono(synth, 0.005);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return reports;
}

std::filesystem::path FreshFolder(const std::string& name) {
    const std::filesystem::path folder = std::filesystem::current_path() / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

} // namespace

TEST(BuiltInSynthesizerSoundFonts,
     ALoadedSoundFontSoundsAndEveryChannelsBankAndProgramAreSentAgain) {
    const std::filesystem::path folder = FreshFolder("loaded");
    const std::filesystem::path soundFont = folder / "banks.sf2";
    WriteBankTestSoundFont(soundFont);
    auto synth = CFluidSynthPort::OpenWithoutAudio();
    ASSERT_NE(synth, nullptr);
    const std::string systemFont = synth->GetSoundFont();
    CBorrowedSynthSystem system(*synth);
    CMidiOut out(system);
    ASSERT_TRUE(out.Open(0));
    CSettings settings(folder.string());
    settings.channels[0].program = 5;
    settings.channels[0].bankMsb = 8;
    settings.channels[15].program = 128;
    settings.channels[15].bankLsb = 3;
    out.SendProgram(1, 1, 0, 0);
    // A note held through the loading sounds on from the old SoundFont.
    out.NoteOn(1, 60, 100);
    RenderMono(*synth, 0.1);

    CSoundFontChange change(settings, out);
    settings.SoundFont = soundFont.string();
    system.words.clear();
    ASSERT_TRUE(change.Start(""));
    EXPECT_FALSE(synth->StartLoading(soundFont.string())) << "a second loading at once";
    const double heldPitch = EstimatePitch(RenderMono(*synth, 0.2), synth->GetSampleRate());
    const std::vector<CSoundFontChange::Report> reports = FinishChange(change, *synth);

    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().kind, CSoundFontChange::Report::Kind::kLoaded);
    EXPECT_EQ(reports.back().text, "音色: banks.sf2");
    EXPECT_NEAR(heldPitch, 261.63, 0.03 * 261.63) << "the held note of " << systemFont;
    EXPECT_EQ(synth->GetSoundFont(), soundFont.string());
    EXPECT_EQ(out.GetSoundFont(), soundFont.string());
    EXPECT_EQ(settings.SoundFont, soundFont.string());
    // Bank select MSB and LSB, then the program, for channels 1 to 16 in turn.
    ASSERT_EQ(system.words.size(), 48u);
    EXPECT_EQ(std::vector<uint32_t>(system.words.begin(), system.words.begin() + 3),
              (std::vector<uint32_t>{0x0800B0, 0x0020B0, 0x04C0}));
    EXPECT_EQ(std::vector<uint32_t>(system.words.end() - 3, system.words.end()),
              (std::vector<uint32_t>{0x0000BF, 0x0320BF, 0x7FCF}));

    out.NoteOff(1, 60);
    out.NoteOn(1, 60, 100);
    RenderMono(*synth, 0.05);
    EXPECT_NEAR(EstimatePitch(RenderMono(*synth, 0.2), synth->GetSampleRate()),
                2.0 * kTestFontPitch, 0.01 * 2.0 * kTestFontPitch)
        << "channel 1 plays bank 8 of the new SoundFont";
}

TEST(BuiltInSynthesizerSoundFonts, ARefusedSoundFontIsToldWithItsReasonAndTheOldOneSoundsOn) {
    const std::filesystem::path folder = FreshFolder("refused");
    const std::filesystem::path good = folder / "banks.sf2";
    WriteBankTestSoundFont(good);
    std::string goodBytes;
    {
        std::ifstream in(good, std::ios::binary);
        goodBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const auto write = [&folder](const std::string& name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return (folder / name).string();
    };
    std::filesystem::create_directories(folder / "folder.sf2");
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {(folder / "missing.sf2").string(), "ファイルが見つかりません。"},
        {(folder / "folder.sf2").string(), "ファイルではありません。"},
        {write("text.sf2", "[General]\nDevice=0\n"),
         "SoundFont (.sf2 / .sf3) の形式ではありません。"},
        {write("empty.sf3", ""), "SoundFont (.sf2 / .sf3) の形式ではありません。"},
        // Its head is a SoundFont's, its body cut off: only FluidSynth's parsing finds it out.
        {write("cut.sf2", goodBytes.substr(0, 300)), "FluidSynth が読み込めませんでした"},
    };
    auto synth = CFluidSynthPort::OpenWithoutAudio(good.string());
    ASSERT_NE(synth, nullptr);
    CBorrowedSynthSystem system(*synth);
    CMidiOut out(system);
    ASSERT_TRUE(out.Open(0));
    CSettings settings(folder.string());
    CSoundFontChange change(settings, out);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        settings.SoundFont = c.path;
        system.words.clear();
        ASSERT_TRUE(change.Start(good.string()));
        const std::vector<CSoundFontChange::Report> reports = FinishChange(change, *synth);

        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back().kind, CSoundFontChange::Report::Kind::kFailed);
        const std::string name = std::filesystem::path(c.path).filename().string();
        EXPECT_EQ(reports.back().text.find("音色「" + name + "」を使えません: " + c.reason), 0u)
            << reports.back().text;
        EXPECT_NE(reports.back().text.find("音色「banks.sf2」のままです。"), std::string::npos);
        EXPECT_EQ(settings.SoundFont, good.string());
        EXPECT_EQ(synth->GetSoundFont(), good.string());
        EXPECT_TRUE(system.words.empty());
        out.SendProgram(1, 5, 8, 0);
        out.NoteOn(1, 60, 100);
        RenderMono(*synth, 0.05);
        EXPECT_NEAR(EstimatePitch(RenderMono(*synth, 0.2), synth->GetSampleRate()),
                    2.0 * kTestFontPitch, 0.01 * 2.0 * kTestFontPitch);
        out.NoteOff(1, 60);
        RenderMono(*synth, 0.3);
    }
}

TEST(BuiltInSynthesizerSoundFonts, AChosenSoundFontThatDoesNotLoadAtTheStartLeavesTheSystemsOne) {
    const std::filesystem::path folder = FreshFolder("start");
    std::ofstream(folder / "text.sf2") << "not a SoundFont";
    auto synth = CFluidSynthPort::OpenWithoutAudio();
    ASSERT_NE(synth, nullptr);
    const BackendTest::CTestJackServer server;
    ASSERT_TRUE(
        BackendTest::WaitFor([] { return IsJackServerRunning(); }, std::chrono::seconds(10)));
    CSystemMidi midi;
    midi.SetSynthChoice((folder / "text.sf2").string(), "jack");
    const std::unique_ptr<IMidiPort> port = midi.Open(IMidiSystem::kMapper);
    ASSERT_NE(port, nullptr);
    ISoundFontPlayer* player = port->SoundFontPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetSoundFont(), synth->GetSoundFont());
    EXPECT_EQ(player->GetOpeningNotice(), "音色「text.sf2」を使えません: SoundFont (.sf2 / .sf3) "
                                          "の形式ではありません。 既定の音色で再生しています。");
}

TEST(BuiltInSynthesizerAudio, AChosenOutputThatCannotStartLeavesTheSynthesizerOnTheNextThatDoes) {
    // Neither ALSA nor PulseAudio can start on a machine without sound card and server.
    unsetenv("PULSE_SERVER");
    const BackendTest::CTestJackServer server;
    ASSERT_TRUE(
        BackendTest::WaitFor([] { return IsJackServerRunning(); }, std::chrono::seconds(10)));
    const struct {
        const char* choice;
        const char* notice;
    } cases[] = {
        {"alsa", "音声出力 ALSA を開始できませんでした。JACK で再生しています。"},
        {"pulseaudio", "音声出力 PulseAudio を開始できませんでした。JACK で再生しています。"},
        {"jack", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        CSystemMidi midi;
        midi.SetSynthChoice("", c.choice);
        std::unique_ptr<IMidiPort> port = midi.Open(IMidiSystem::kMapper);
        ASSERT_NE(port, nullptr);
        auto* synth = dynamic_cast<CFluidSynthPort*>(port.get());
        ASSERT_NE(synth, nullptr);
        EXPECT_EQ(synth->GetAudioDriver(), "jack");
        EXPECT_EQ(synth->GetOpeningNotice(), c.notice);
    }
}

// FluidSynth holds its lock while it parses a SoundFont and gives the channels its presets,
// reading their samples: a fifth of a second with FluidR3Mono, whose samples are compressed
// (see docs/performance.md). The keys played meanwhile, and a take's timed program change as
// playback starts, must not wait for it.
TEST(BuiltInSynthesizerSoundFonts, KeysPlayedWhileASoundFontParsesLeaveAtOnceAndSoundInOrder) {
    const std::string large = "/usr/share/sounds/sf3/FluidR3Mono_GM.sf3";
    ASSERT_TRUE(std::filesystem::exists(large)) << "tools/install-packages.sh test installs it";
    auto synth = CFluidSynthPort::OpenWithoutAudio();
    ASSERT_NE(synth, nullptr);
    ASSERT_TRUE(synth->StartLoading(large));
    ISoundFontPlayer::Loading loading;
    // Read through, now parsed under FluidSynth's lock.
    while ((loading = synth->PollLoading()).state == ISoundFontPlayer::Loading::State::kLoading &&
           loading.percent < 90) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(loading.state, ISoundFontPlayer::Loading::State::kLoading);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto sending = std::chrono::steady_clock::now();
    synth->SendShortMsg(0x643C90);              // C4 on
    synth->SendShortMsg(0x003C80);              // and off again
    synth->SendShortMsg(0x644090);              // E4 on
    synth->SendShortMsgAt(0x10C1, SteadyNow()); // channel 2's program
    const auto sent = std::chrono::steady_clock::now();
    while ((loading = synth->PollLoading()).state == ISoundFontPlayer::Loading::State::kLoading) {
        RenderMono(*synth, 0.005);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto loaded = std::chrono::steady_clock::now();
    ASSERT_EQ(loading.state, ISoundFontPlayer::Loading::State::kLoaded);
    // Had the keys waited for FluidSynth's lock, the loading would end at once after them;
    // reading the new programs' samples goes on for a good part of its quarter of a second.
    // Both spans stretch alike on a slow machine.
    EXPECT_LT(sent - sending, loaded - sent) << "the keys waited for the loading";
    RenderMono(*synth, 0.2);
    const std::vector<float> tone = RenderMono(*synth, 0.4);
    EXPECT_GT(Rms(tone), 0.005);
    EXPECT_NEAR(EstimatePitch(tone, synth->GetSampleRate()), 329.63, 0.035 * 329.63)
        << "E4 alone sounds, C4 has ended";
    synth->SendShortMsg(0x004080);
    RenderMono(*synth, 1.5);
    EXPECT_LT(Rms(RenderMono(*synth, 0.2)), 1e-3) << "a key sounds on";
}

TEST(BuiltInSynthesizerSoundFonts, ASoundFontChosenWhileAnotherLoadsFollowsIt) {
    const std::filesystem::path folder = FreshFolder("follows");
    WriteBankTestSoundFont(folder / "first.sf2");
    WriteBankTestSoundFont(folder / "second.sf2");
    std::ofstream(folder / "text.sf2") << "not a SoundFont";
    // The first one chosen loads or is refused; the second follows it either way.
    const struct {
        std::string first;
        std::string reason;
    } cases[] = {
        {"first.sf2", ""},
        {"text.sf2", "SoundFont (.sf2 / .sf3) の形式ではありません。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        auto synth = CFluidSynthPort::OpenWithoutAudio();
        ASSERT_NE(synth, nullptr);
        CBorrowedSynthSystem system(*synth);
        CMidiOut out(system);
        ASSERT_TRUE(out.Open(0));
        CSettings settings(folder.string());
        CSoundFontChange change(settings, out);
        settings.SoundFont = (folder / c.first).string();
        // From the default setting: the system's SoundFont, which the user never named.
        ASSERT_TRUE(change.Start(""));
        settings.SoundFont = (folder / "second.sf2").string();
        EXPECT_FALSE(change.Start((folder / c.first).string()));

        std::vector<std::string> told;
        for (const CSoundFontChange::Report& report : FinishChange(change, *synth)) {
            if (report.kind == CSoundFontChange::Report::Kind::kLoaded ||
                report.kind == CSoundFontChange::Report::Kind::kFailed) {
                told.push_back(report.text);
            }
        }
        EXPECT_EQ(told, (std::vector<std::string>{
                            c.reason.empty() ? "音色: " + c.first
                                             : "音色「" + c.first + "」を使えません: " + c.reason +
                                                   " 既定の音色のままです。",
                            "音色: second.sf2"}));
        EXPECT_EQ(synth->GetSoundFont(), (folder / "second.sf2").string());
        EXPECT_EQ(settings.SoundFont, (folder / "second.sf2").string());
    }
}

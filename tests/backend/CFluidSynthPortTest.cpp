#include "midi/CFluidSynthPort.h"
#include "midi/CMidiOut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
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
        return std::make_unique<CBorrowedPort>(m_synth);
    }

private:
    class CBorrowedPort : public IMidiPort {
    public:
        explicit CBorrowedPort(CFluidSynthPort& synth) : m_synth(synth) {}
        void SendShortMsg(uint32_t word) override { m_synth.SendShortMsg(word); }
        void Reset() override { m_synth.Reset(); }

    private:
        CFluidSynthPort& m_synth;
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

// Fundamental by normalised autocorrelation between 50 Hz and 2 kHz. The first peak that comes
// close to the best one is the period; later peaks are its multiples.
double EstimatePitch(const std::vector<float>& x, double sampleRate) {
    const auto minLag = static_cast<std::size_t>(sampleRate / 2000.0);
    const auto maxLag = static_cast<std::size_t>(sampleRate / 50.0);
    const std::size_t n = x.size() - maxLag - 1;
    std::vector<double> r(maxLag + 2, 0.0);
    for (std::size_t lag = minLag; lag <= maxLag + 1; ++lag) {
        double xy = 0.0;
        double xx = 0.0;
        double yy = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            xy += double(x[i]) * x[i + lag];
            xx += double(x[i]) * x[i];
            yy += double(x[i + lag]) * x[i + lag];
        }
        r[lag] = xy / std::sqrt(xx * yy + 1e-30);
    }
    const double best = *std::max_element(r.begin() + long(minLag), r.end());
    for (std::size_t lag = minLag + 1; lag <= maxLag; ++lag) {
        if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
            // Parabolic interpolation between the neighbouring lags.
            const double denominator = r[lag - 1] - 2.0 * r[lag] + r[lag + 1];
            const double shift =
                denominator == 0.0 ? 0.0 : 0.5 * (r[lag - 1] - r[lag + 1]) / denominator;
            return sampleRate / (double(lag) + shift);
        }
    }
    return 0.0;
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

// FluidR3 holds variations in bank 8, such as the detuned electric piano on program 5.
TEST(BuiltInSynthesizerBanks, BankSelectChoosesTheVariationAndAMissingBankFallsBackToBankZero) {
    const auto play = [](int bankMsb) {
        auto synth = CFluidSynthPort::OpenWithoutAudio();
        CBorrowedSynthSystem system(*synth);
        CMidiOut out(system);
        out.Open(0);
        out.SendProgram(1, 5, bankMsb, 0);
        out.NoteOn(1, 60, 100);
        return RenderMono(*synth, 0.1);
    };
    auto probe = CFluidSynthPort::OpenWithoutAudio();
    ASSERT_NE(probe, nullptr);
    if (probe->GetSoundFont().find("FluidR3") == std::string::npos) {
        GTEST_SKIP() << "the variations of bank 8 need FluidR3_GM, not " << probe->GetSoundFont();
    }
    const std::vector<float> standard = play(0);
    EXPECT_NE(play(8), standard);
    EXPECT_EQ(play(9), standard);
}

TEST(BuiltInSynthesizerAudio, DoesNotOpenWhenNoAudioDriverStarts) {
    const std::array<const char*, 1> missing = {"no-such-driver"};
    EXPECT_EQ(CFluidSynthPort::Open(missing), nullptr);
    EXPECT_EQ(CFluidSynthPort::Open({}), nullptr);
}

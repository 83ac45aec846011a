#include "midi/CFluidSynthPort.h"
#include "midi/CMidiOut.h"
#include "midi/ShortMessage.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// A port that decodes each word into its wire bytes and drops them: the cost of CMidiOut and
// the decoding alone.
class CNullPort : public IMidiPort {
public:
    void SendShortMsg(uint32_t word) override {
        ShortMessage message = ShortMessage::FromWord(word);
        benchmark::DoNotOptimize(message);
    }
    void Reset() override {}
};

// Hands CMidiOut either a null port or a synthesizer that the benchmark renders itself.
class CBenchSystem : public IMidiSystem {
public:
    explicit CBenchSystem(CFluidSynthPort* synth) : m_pSynth(synth) {}

    int GetPortCount() override { return 0; }
    std::string GetPortName(int) override { return {}; }
    std::unique_ptr<IMidiPort> Open(int) override {
        if (m_pSynth == nullptr) {
            return std::make_unique<CNullPort>();
        }
        return std::make_unique<CSynthPort>(*m_pSynth);
    }

private:
    class CSynthPort : public IMidiPort {
    public:
        explicit CSynthPort(CFluidSynthPort& synth) : m_synth(synth) {}
        void SendShortMsg(uint32_t word) override { m_synth.SendShortMsg(word); }
        void Reset() override { m_synth.Reset(); }

    private:
        CFluidSynthPort& m_synth;
    };

    CFluidSynthPort* m_pSynth;
};

void BM_NoteOnNullPort(benchmark::State& state) {
    CBenchSystem system(nullptr);
    CMidiOut out(system);
    out.Open(0);
    for (auto _ : state) {
        out.NoteOn(1, 60, 100);
    }
}
BENCHMARK(BM_NoteOnNullPort);

// From the call to the voice started in FluidSynth. Between calls, untimed, the voice is
// silenced and one audio period rendered, so each note-on finds an idle synthesizer.
void BM_NoteOnSynthesizer(benchmark::State& state) {
    auto synth = CFluidSynthPort::OpenWithoutAudio();
    if (!synth) {
        state.SkipWithError("no General MIDI SoundFont");
        return;
    }
    CBenchSystem system(synth.get());
    CMidiOut out(system);
    out.Open(0);
    out.SendProgram(1, 1, 0, 0);
    std::vector<float> period(2 * 64);
    for (auto _ : state) {
        out.NoteOn(1, 60, 100);
        state.PauseTiming();
        out.ChannelSoundOff(1);
        synth->Render(period);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_NoteOnSynthesizer);

// The same with the silencing and the period timed too, for a figure free of timer pauses.
void BM_NoteOnAndPeriodSynthesizer(benchmark::State& state) {
    auto synth = CFluidSynthPort::OpenWithoutAudio();
    if (!synth) {
        state.SkipWithError("no General MIDI SoundFont");
        return;
    }
    CBenchSystem system(synth.get());
    CMidiOut out(system);
    out.Open(0);
    out.SendProgram(1, 1, 0, 0);
    std::vector<float> period(2 * 64);
    for (auto _ : state) {
        out.NoteOn(1, 60, 100);
        out.ChannelSoundOff(1);
        synth->Render(period);
    }
}
BENCHMARK(BM_NoteOnAndPeriodSynthesizer);

} // namespace

BENCHMARK_MAIN();

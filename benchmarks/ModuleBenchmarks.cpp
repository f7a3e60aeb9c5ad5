// Each module at 48 kHz stereo, 512-sample blocks, with every part of it active, on the
// baseline kernels (avx2:0) and on the AVX2 ones (avx2:1); the console and the compressor also
// in their high-quality designs (hq:1).
#include "BenchmarkSupport.h"
#include "support/Signals.h"
#include "dsp/DeEsser.h"
#include "dsp/FET1176.h"
#include "dsp/Kernels.h"
#include "dsp/MicroPitch.h"
#include "dsp/SSLStrip.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int channels = 2;

// All four benchmarks share this runner: range(0) chooses the kernels. If kernels::use refuses
// that target on this CPU, the run is skipped before the module is prepared.
template <typename Module>
void run (benchmark::State& state, Module& module)
{
    if (! kernels::use (state.range (0) == 1 ? kernels::Target::avx2 : kernels::Target::baseline))
    {
        state.SkipWithError ("this CPU cannot run these kernels");
        return;
    }

    // Denormal arithmetic is switched off for the whole function, including the timed loop, so
    // slow denormal operations stay out of the timings.
    juce::ScopedNoDenormals noDenormals;
    // The spec gives the sample rate, the largest block and the channel count. Every later block
    // matches the block size given here.
    module.prepare ({ sampleRate, (juce::uint32) blockSize, (juce::uint32) channels });
    auto source = signals::noise (channels, blockSize, 42, 0.5f);
    juce::AudioBuffer<float> buffer (channels, blockSize);

    for (auto _ : state)
    {
        // Processing is in place, so each pass restores the same noise before the module runs.
        buffer.makeCopyOf (source, true);
        juce::dsp::AudioBlock<float> block (buffer);
        module.process (block);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    bench::reportRealtime (state, blockSize, sampleRate);
}

void SSLStripAllStages (benchmark::State& state)
{
    SSLStrip strip;
    // One chained assignment switches on all six stages at once.
    strip.hpfOn = strip.lpfOn = strip.phaseRotateOn = strip.phaseInvert = strip.eqOn = strip.eqAutoGain = true;
    strip.lfGain = 3.0f;
    strip.lmfGain = -4.0f;
    strip.hmfGain = 2.0f;
    strip.hfGain = 5.0f;
    strip.highQuality = state.range (1) == 1;
    // updateGains is called after every field is set and before run prepares and processes the
    // strip.
    strip.updateGains();
    run (state, strip);
}

void FET1176Compressing (benchmark::State& state)
{
    FET1176 fet;
    fet.inputGain = 20.0f;
    fet.highQuality = state.range (1) == 1;
    fet.updateGains();
    run (state, fet);
}

void DeEsserActive (benchmark::State& state)
{
    DeEsser deEsser;
    deEsser.threshold = -40.0f;
    run (state, deEsser);
}

void MicroPitchConstantPower (benchmark::State& state)
{
    MicroPitch microPitch;
    microPitch.mix = 0.5f;
    microPitch.constPowerMix = true;
    run (state, microPitch);
}
} // namespace

// ArgsProduct gives four runs: avx2 0 or 1, each with hq 0 or 1. The hq value is range(1), read
// above.
BENCHMARK (SSLStripAllStages)->ArgNames ({ "avx2", "hq" })->ArgsProduct ({ { 0, 1 }, { 0, 1 } });
BENCHMARK (FET1176Compressing)->ArgNames ({ "avx2", "hq" })->ArgsProduct ({ { 0, 1 }, { 0, 1 } });
// DenseRange(0, 1) gives two runs, avx2 0 and avx2 1. These modules are set up here with no hq
// switch.
BENCHMARK (DeEsserActive)->ArgName ("avx2")->DenseRange (0, 1);
BENCHMARK (MicroPitchConstantPower)->ArgName ("avx2")->DenseRange (0, 1);

BENCHMARK_MAIN();

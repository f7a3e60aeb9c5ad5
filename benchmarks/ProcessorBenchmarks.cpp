// The whole processor with every module active, linked in directly, on the baseline kernels
// (avx2:0) and on the AVX2 ones (avx2:1), HQ off (hq:0) and on (hq:1), over noise and over
// settled silence.
#include "BenchmarkSupport.h"
#include "support/BusLayoutCases.h"
#include "support/Signals.h"
#include "PluginProcessor.h"
#include "dsp/Kernels.h"

namespace
{
const std::pair<const char*, float> everythingActive[] = {
    { "fet_bypass", 0.0f },        { "fet_inputGain", 12.0f }, { "ds_bypass", 0.0f },    { "ds_threshold", -40.0f },
    { "ms_bypass", 0.0f },         { "ms_mix", 0.5f },         { "ssl_lfGain", 3.0f },   { "ssl_lmfGain", -4.0f },
    { "ssl_hmfGain", 2.0f },       { "ssl_hfGain", 5.0f },     { "ssl_phaseRotateOn", 1.0f },
};

/** The processor with every module active, for the benchmark's rate, channels and block size,
    on the kernels of the benchmark's target (0 the baseline, 1 AVX2), or null when the CPU
    cannot run them. */
std::unique_ptr<TovrinChannelStripProcessor> preparedStrip (benchmark::State& state)
{
    const auto target = state.range (3) == 1 ? kernels::Target::avx2 : kernels::Target::baseline;
    if (! kernels::use (target))
    {
        state.SkipWithError ("this CPU cannot run these kernels");
        return nullptr;
    }

    auto processor = std::make_unique<TovrinChannelStripProcessor>();
    for (const auto& [id, value] : everythingActive)
    {
        auto* parameter = processor->apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
    processor->apvts.getParameter ("hq")->setValueNotifyingHost (state.range (4) == 1 ? 1.0f : 0.0f);

    processor->setBusesLayout (matchingLayout ((int) state.range (1)));
    processor->prepareToPlay ((double) state.range (0), (int) state.range (2));
    return processor;
}

/** The strip over blocks of noise, or once silence has settled it over blocks of silence,
    every one of them skipped. */
void runStrip (benchmark::State& state, bool inSilence)
{
    const auto sampleRate = (double) state.range (0);
    const auto channels = (int) state.range (1);
    const auto blockSize = (int) state.range (2);

    juce::ScopedJuceInitialiser_GUI juce;
    auto processor = preparedStrip (state);
    if (processor == nullptr)
        return;
    auto noise = signals::noise (channels, blockSize, 42, 0.5f);
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;

    if (inSilence)
    {
        processor->processBlock (noise, midi);
        for (int block = 0; block < (int) (10.0 * sampleRate / blockSize) && ! processor->isSkippingSilence(); ++block)
        {
            buffer.clear();
            processor->processBlock (buffer, midi);
        }
        if (! processor->isSkippingSilence())
            state.SkipWithError ("the silence was never skipped");
    }

    for (auto _ : state)
    {
        // A host hands over a buffer of its own, so silence is not known to be clear.
        if (inSilence)
            for (int ch = 0; ch < channels; ++ch)
                juce::FloatVectorOperations::clear (buffer.getWritePointer (ch), blockSize);
        else
            buffer.makeCopyOf (noise, true);

        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    bench::reportRealtime (state, blockSize, sampleRate);
}

void WholeStrip (benchmark::State& state) { runStrip (state, false); }
void WholeStripInSilence (benchmark::State& state) { runStrip (state, true); }
} // namespace

BENCHMARK (WholeStrip)
    ->ArgNames ({ "rate", "channels", "block", "avx2", "hq" })
    ->ArgsProduct ({ { 44100, 48000, 96000 }, { 1, 2 }, { 64, 512 }, { 0, 1 }, { 0, 1 } });

BENCHMARK (WholeStripInSilence)
    ->ArgNames ({ "rate", "channels", "block", "avx2", "hq" })
    ->ArgsProduct ({ { 44100, 48000, 96000 }, { 1, 2 }, { 64, 512 }, { 0, 1 }, { 0, 1 } });

BENCHMARK_MAIN();

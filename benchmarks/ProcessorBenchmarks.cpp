// The whole processor with every module active, linked in directly.
#include "BenchmarkSupport.h"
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

    const auto set = state.range (1) == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor->setBusesLayout (layout);
    processor->prepareToPlay ((double) state.range (0), (int) state.range (2));
    return processor;
}

void WholeStrip (benchmark::State& state)
{
    const auto sampleRate = (double) state.range (0);
    const auto channels = (int) state.range (1);
    const auto blockSize = (int) state.range (2);

    juce::ScopedJuceInitialiser_GUI juce;
    auto processor = preparedStrip (state);
    if (processor == nullptr)
        return;
    const auto source = signals::noise (channels, blockSize, 42, 0.5f);
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    bench::reportRealtime (state, blockSize, sampleRate);
}

/** The same strip once silence has settled it: every block is a block of silence skipped. */
void WholeStripInSilence (benchmark::State& state)
{
    const auto sampleRate = (double) state.range (0);
    const auto channels = (int) state.range (1);
    const auto blockSize = (int) state.range (2);

    juce::ScopedJuceInitialiser_GUI juce;
    auto processor = preparedStrip (state);
    if (processor == nullptr)
        return;
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;

    // Noise, then silence until the chain has settled.
    auto noise = signals::noise (channels, blockSize, 42, 0.5f);
    processor->processBlock (noise, midi);
    for (int block = 0; block < (int) (10.0 * sampleRate / blockSize) && ! processor->isSkippingSilence(); ++block)
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
    }
    if (! processor->isSkippingSilence())
        state.SkipWithError ("the silence was never skipped");

    for (auto _ : state)
    {
        // A host hands over a buffer of its own, so it is not known to be clear.
        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::clear (buffer.getWritePointer (ch), blockSize);
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    bench::reportRealtime (state, blockSize, sampleRate);
}
} // namespace

BENCHMARK (WholeStrip)
    ->ArgNames ({ "rate", "channels", "block", "avx2" })
    ->ArgsProduct ({ { 44100, 48000, 96000 }, { 1, 2 }, { 64, 512 }, { 0, 1 } });

BENCHMARK (WholeStripInSilence)
    ->ArgNames ({ "rate", "channels", "block", "avx2" })
    ->ArgsProduct ({ { 44100, 48000, 96000 }, { 1, 2 }, { 64, 512 }, { 0, 1 } });

BENCHMARK_MAIN();

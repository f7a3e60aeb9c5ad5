// The whole processor with every module active, linked in directly.
#include "BenchmarkSupport.h"
#include "support/Signals.h"
#include "PluginProcessor.h"

namespace
{
const std::pair<const char*, float> everythingActive[] = {
    { "fet_bypass", 0.0f },        { "fet_inputGain", 12.0f }, { "ds_bypass", 0.0f },    { "ds_threshold", -40.0f },
    { "ms_bypass", 0.0f },         { "ms_mix", 0.5f },         { "ssl_lfGain", 3.0f },   { "ssl_lmfGain", -4.0f },
    { "ssl_hmfGain", 2.0f },       { "ssl_hfGain", 5.0f },     { "ssl_phaseRotateOn", 1.0f },
};

void WholeStrip (benchmark::State& state)
{
    const auto sampleRate = (double) state.range (0);
    const auto channels = (int) state.range (1);
    const auto blockSize = (int) state.range (2);

    juce::ScopedJuceInitialiser_GUI juce;
    TovrinChannelStripProcessor processor;
    for (const auto& [id, value] : everythingActive)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);
    processor.prepareToPlay (sampleRate, blockSize);

    const auto source = signals::noise (channels, blockSize, 42, 0.5f);
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    bench::reportRealtime (state, blockSize, sampleRate);
}
} // namespace

BENCHMARK (WholeStrip)
    ->ArgNames ({ "rate", "channels", "block" })
    ->ArgsProduct ({ { 44100, 48000, 96000 }, { 1, 2 }, { 64, 512 } });

BENCHMARK_MAIN();

// The built VST3 bundle loaded through JUCE's VST3 hosting, every module active: the cost of
// the plug-in as a host sees it, wrapper included.
#include "BenchmarkSupport.h"
#include "support/TestNoise.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
// Any failure to find or create the plug-in ends in the error skip below. Because the plug-in is
// declared after the initialiser, it is destroyed before the initialiser ends.
void HostedStrip (benchmark::State& state)
{
    const auto sampleRate = (double) state.range (0);
    const auto blockSize = (int) state.range (1);

    juce::ScopedJuceInitialiser_GUI juce;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, TOVRIN_VST3_BUNDLE);
    juce::String error;
    auto plugin = types.isEmpty() ? nullptr : format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    if (plugin == nullptr)
    {
        state.SkipWithError ("the VST3 bundle did not load");
        return;
    }

    // Each parameter is matched by the name the plug-in reports, up to 100 characters. Its value
    // is taken from getValueForText, so the plug-in's own text parsing turns the table's strings
    // into values.
    for (const auto& [name, text] : bench::everythingActive)
        for (auto* parameter : plugin->getParameters())
            if (parameter->getName (100) == name)
                parameter->setValueNotifyingHost (parameter->getValueForText (text));

    plugin->prepareToPlay (sampleRate, blockSize);
    auto noise = testNoise (2, blockSize, 42, 0.5f);
    // The noise vector holds the two channels one after another, so the second channel starts
    // blockSize floats in.
    float* channels[] = { noise.data(), noise.data() + blockSize };
    const juce::AudioBuffer<float> source (channels, 2, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        // processBlock works in place, so every pass first restores the same noise. Without this
        // copy, each pass would process the previous pass's output.
        buffer.makeCopyOf (source, true);
        plugin->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    bench::reportRealtime (state, blockSize, sampleRate);
    plugin->releaseResources();
}
} // namespace

// This gives two runs at 48 kHz, with 64-sample and with 512-sample blocks.
BENCHMARK (HostedStrip)->ArgNames ({ "rate", "block" })->ArgsProduct ({ { 48000 }, { 64, 512 } });

BENCHMARK_MAIN();

// Renders noise through the plug-in's processor linked in directly, for the host tests to compare
// with the same processing through the loaded VST3 bundle.
//   ReferenceRender OUTFILE CHANNELS SAMPLERATE BLOCKSIZE SAMPLES SEED [ID=VALUE ...]
// Writes the output as raw floats, channel after channel.
#include "PluginProcessor.h"
#include "support/BusLayoutCases.h"
#include "support/ChannelMajor.h"
#include "support/TestNoise.h"

int main (int argc, char** argv)
{
    if (argc < 7)
        return 2;

    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File outFile (juce::String::fromUTF8 (argv[1]));
    const auto channels = std::atoi (argv[2]);
    const auto sampleRate = std::atof (argv[3]);
    const auto blockSize = std::atoi (argv[4]);
    const auto numSamples = std::atoi (argv[5]);
    const auto seed = (std::uint32_t) std::atol (argv[6]);

    TovrinChannelStripProcessor processor;
    for (int i = 7; i < argc; ++i)
    {
        const auto setting = juce::String::fromUTF8 (argv[i]);
        auto* parameter = processor.apvts.getParameter (setting.upToFirstOccurrenceOf ("=", false, false));
        if (parameter == nullptr)
            return 3;
        parameter->setValueNotifyingHost (parameter->getValueForText (setting.fromFirstOccurrenceOf ("=", false, false)));
    }

    if (! processor.setBusesLayout (matchingLayout (channels)))
        return 4;

    processor.prepareToPlay (sampleRate, blockSize);

    auto samples = testNoise (channels, numSamples, seed, 0.8f);
    processChannelMajor (processor, samples, channels, blockSize);

    outFile.deleteFile();
    return outFile.appendData (samples.data(), samples.size() * sizeof (float)) ? 0 : 5;
}

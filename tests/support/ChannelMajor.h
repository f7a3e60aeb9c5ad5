/*
 * Turns channel-major sample storage into the buffer views JUCE processes and runs the processor
 * over it block by block, writing the results back into the same vector.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** Processes samples stored channel after channel, in place, in consecutive blocks. */
inline void processChannelMajor (juce::AudioProcessor& processor, std::vector<float>& samples, int channels, int blockSize)
{
    const auto numSamples = (int) samples.size() / channels;
    std::vector<float*> pointers;
    for (int ch = 0; ch < channels; ++ch)
        pointers.push_back (samples.data() + ch * numSamples);

    juce::MidiBuffer midi;
    for (int start = 0; start < numSamples; start += blockSize)
    {
        /* The buffer points into the vector rather than copying it, and the last block is shorter:
           1000 samples in blocks of 512 run as 512, then 488. */
        juce::AudioBuffer<float> block (pointers.data(), channels, start, std::min (blockSize, numSamples - start));
        processor.processBlock (block, midi);
    }
}

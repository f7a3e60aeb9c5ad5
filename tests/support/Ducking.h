#pragma once

#include "Signals.h"

#include <juce_audio_processors/juce_audio_processors.h>

// A quiet tone on the main input and, half a second in, a steady level on the key: how much
// the key turns the tone down, measured the same way on the processor and on a hosted plug-in.
namespace ducking
{
constexpr double toneFrequency = 1000.0;
constexpr float toneAmplitude = 0.001f;

/** The tone's change in dB from the half second before the key to the half second under
    it, each measured over its last quarter second. The processor is prepared at sampleRate
    and blockSize, with the key's bus of keyChannels channels after the main ones. */
inline double toneChangeDb (juce::AudioProcessor& processor, int mainChannels, int keyChannels, float keyLevel,
                            double sampleRate, int blockSize)
{
    const auto half = (int) (sampleRate / 2);
    const auto tone = signals::sine (1, 2 * half, toneFrequency, sampleRate, toneAmplitude);
    juce::AudioBuffer<float> output (1, 2 * half);
    const auto channels = mainChannels + keyChannels;
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < 2 * half; start += blockSize)
    {
        const auto n = std::min (blockSize, 2 * half - start);
        block.setSize (channels, n, false, false, true);
        for (int ch = 0; ch < mainChannels; ++ch)
            block.copyFrom (ch, 0, tone, 0, start, n);
        for (int ch = mainChannels; ch < channels; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), start >= half ? keyLevel : 0.0f, n);
        processor.processBlock (block, midi);
        output.copyFrom (0, start, block, mainChannels - 1, 0, n);
    }

    const auto quarter = half / 2;
    const auto before = std::abs (signals::fitSine (output.getReadPointer (0), quarter, quarter, toneFrequency, sampleRate));
    const auto under = std::abs (signals::fitSine (output.getReadPointer (0), half + quarter, quarter, toneFrequency, sampleRate));
    return signals::toDb (under / before);
}
} // namespace ducking

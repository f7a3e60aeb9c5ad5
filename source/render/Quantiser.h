#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

/** Turns samples into the steps of an integer output: each is rounded to the nearest step
    (ties to the even one), with triangular (TPDF) dither of one step either way added first when asked. The dither's
    noise runs on from block to block, the same for a file whatever its block size, so a render
    does not depend on how it is cut into blocks. */
class Quantiser
{
public:
    enum class Dither
    {
        none,
        tpdf
    };

    Quantiser (int bitsPerSample, Dither dither, int numChannels);

    /** The frames of a block as 32-bit integers with their steps in the top bits, as JUCE's
        integer writers take them, one array a channel. */
    const int** process (const juce::AudioBuffer<float>& block, int start, int frames);

    /** The samples so far that lay beyond the highest or lowest step and were held there. */
    juce::int64 clippedSamples() const noexcept { return clipped; }

private:
    float uniform (size_t channel) noexcept;

    int bits;
    Dither dither;
    double stepsPerUnit;
    std::vector<std::uint32_t> noiseStates;
    std::vector<std::vector<int>> steps;
    std::vector<const int*> pointers;
    juce::int64 clipped = 0;
};

#include "Quantiser.h"

#include <cmath>

Quantiser::Quantiser (int bitsPerSample, Dither ditherToUse, int numChannels)
    : bits (bitsPerSample),
      dither (ditherToUse),
      stepsPerUnit ((double) (1 << (bitsPerSample - 1))),
      steps ((size_t) numChannels),
      pointers ((size_t) numChannels)
{
    // A fixed, different start for each channel: the same file always gets the same noise.
    for (int ch = 0; ch < numChannels; ++ch)
        noiseStates.push_back (0x9E3779B9u * (std::uint32_t) (ch + 1));
}

float Quantiser::uniform (size_t channel) noexcept
{
    // xorshift32: cheap, and plenty for noise a step wide.
    auto& x = noiseStates[channel];
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return (float) (x >> 8) * (1.0f / 16777216.0f);
}

const int** Quantiser::process (const juce::AudioBuffer<float>& block, int start, int frames)
{
    // A full-scale sample reads back as 1.0 from a file of this depth: the highest step is one
    // below it, where a sample at or above 1.0 stays.
    const auto highest = (1 << (bits - 1)) - 1, lowest = -(1 << (bits - 1));
    const auto shift = 32 - bits;

    for (size_t ch = 0; ch < steps.size(); ++ch)
    {
        auto& out = steps[ch];
        out.resize ((size_t) frames);
        const auto* in = block.getReadPointer ((int) ch, start);
        for (int i = 0; i < frames; ++i)
        {
            const auto noise = dither == Dither::tpdf ? (double) (uniform (ch) - uniform (ch)) : 0.0;
            // Ties to even: a float near full scale is often exactly half-way at 24 bits, and
            // rounding every half up would add an offset.
            const auto step = std::isfinite (in[i]) ? std::nearbyint (in[i] * stepsPerUnit + noise) : 0.0;
            clipped += step > highest || step < lowest ? 1 : 0;
            out[(size_t) i] = (int) juce::jlimit ((double) lowest, (double) highest, step) * (1 << shift);
        }
        pointers[ch] = out.data();
    }
    return pointers.data();
}

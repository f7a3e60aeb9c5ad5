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
        // Ties to even: a float near full scale is often exactly half-way at 24 bits, and
        // rounding every half up would add an offset. Adding and taking away 1.5 * 2^52 rounds
        // a double so (as nearbyint does in the default rounding mode), inline.
        constexpr double rounder = 6755399441055744.0;
        auto quantise = [&] (double scaled)
        {
            const auto step = std::isfinite (scaled) ? (scaled + rounder) - rounder : 0.0;
            clipped += step > highest || step < lowest ? 1 : 0;
            return (int) juce::jlimit ((double) lowest, (double) highest, step) * (1 << shift);
        };
        if (dither == Dither::tpdf)
            for (int i = 0; i < frames; ++i)
                out[(size_t) i] = quantise (in[i] * stepsPerUnit + (double) (uniform (ch) - uniform (ch)));
        else
            for (int i = 0; i < frames; ++i)
                out[(size_t) i] = quantise (in[i] * stepsPerUnit);
        pointers[ch] = out.data();
    }
    return pointers.data();
}

/*
 * Computes the meter figures for one block: peak and RMS level in dBFS, the correlation of left
 * and right, and a silence test. RMS and correlation get their sums of products from the active
 * kernel set, and every dB result is floored at floorDb.
 */
#include "Metering.h"
#include "../dsp/Kernels.h"

#include <cstdint>
#include <cstring>

namespace
{
double sumOfProducts (const float* a, const float* b, int numSamples) noexcept
{
    // Hands the work to whichever kernel set is active, with the count widened to size_t.
    return kernels::active().sumOfProducts (a, b, (std::size_t) numSamples);
}
} // namespace

namespace metering
{
float peakDb (const juce::AudioBuffer<float>& buffer)
{
    return juce::Decibels::gainToDecibels (buffer.getMagnitude (0, buffer.getNumSamples()), floorDb);
}

float rmsDb (const juce::AudioBuffer<float>& buffer)
{
    // Every sample of every channel is counted, so RMS is a joint figure: a stereo block with one
    // silent side reads about 3 dB below the other side alone.
    const auto count = (double) buffer.getNumChannels() * buffer.getNumSamples();
    if (count < 1.0)
        return floorDb;

    double sum = 0.0;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto* samples = buffer.getReadPointer (ch);
        sum += sumOfProducts (samples, samples, buffer.getNumSamples());
    }

    const auto rms = (float) std::sqrt (sum / count);
    // An rms of zero would give minus infinity from log10, so it goes straight to the floor; e.g.
    // an rms of 0.5 gives about -6.02 dB.
    return rms > 0.0f ? std::max (20.0f * std::log10 (rms), floorDb) : floorDb;
}

float correlation (const juce::AudioBuffer<float>& buffer)
{
    // Mono or channel-less blocks skip the sums and take the silence value, 1.
    if (buffer.getNumChannels() < 2)
        return correlationOfSilence (buffer.getNumChannels());

    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getReadPointer (1);
    const auto numSamples = buffer.getNumSamples();
    const auto lr = sumOfProducts (left, right, numSamples);
    const auto ll = sumOfProducts (left, left, numSamples);
    const auto rr = sumOfProducts (right, right, numSamples);

    const auto d = std::sqrt (ll * rr);
    // Avoids dividing by a near-zero energy product: one silent side makes ll times rr zero and
    // gives 0.
    if (d < 1.0e-9)
        return correlationOfSilence (buffer.getNumChannels());

    // Clamped because rounding in the sums can push lr / d just past plus or minus 1.
    return (float) std::clamp (lr / d, -1.0, 1.0);
}

bool isSilent (const juce::AudioBuffer<float>& buffer) noexcept
{
    // The bits of every sample but the sign, or-ed together: zero only if all are zero. One
    // pass without branches, which the compiler vectorises.
    std::uint32_t bits = 0;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto* samples = buffer.getReadPointer (ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            std::uint32_t sampleBits;
            std::memcpy (&sampleBits, samples + i, sizeof (sampleBits));
            bits |= sampleBits;
        }
    }
    // Masking the sign bit lets -0.0 count as silent; a NaN or a denormal leaves bits set and
    // fails the test.
    return (bits & 0x7fffffffu) == 0;
}
} // namespace metering

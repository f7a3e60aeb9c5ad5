/*
 * Measures one buffer for the meters: peak and RMS level in decibels, neither below floorDb, and
 * the normalised correlation between the first two channels.
 */
#include "Metering.h"

namespace metering
{
float peakDb (const juce::AudioBuffer<float>& buffer)
{
    // getMagnitude is the largest absolute sample across all channels and samples; gainToDecibels
    // returns floorDb for any gain at or below that floor.
    return juce::Decibels::gainToDecibels (buffer.getMagnitude (0, buffer.getNumSamples()), floorDb);
}

float rmsDb (const juce::AudioBuffer<float>& buffer)
{
    // The RMS pools every channel: two channels of 512 samples divide the squared sum by 1024, not
    // 512.
    const auto count = (double) buffer.getNumChannels() * buffer.getNumSamples();
    // An empty buffer returns the floor rather than dividing by zero.
    if (count < 1.0)
        return floorDb;

    double sum = 0.0;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto* samples = buffer.getReadPointer (ch);
        for (int n = 0; n < buffer.getNumSamples(); ++n)
            sum += (double) samples[n] * (double) samples[n];
    }

    const auto rms = (float) std::sqrt (sum / count);
    // The zero check keeps log10 away from zero: for example, an RMS of 0.1 gives -20 dB, and
    // silence gives floorDb.
    return rms > 0.0f ? std::max (20.0f * std::log10 (rms), floorDb) : floorDb;
}

float correlation (const juce::AudioBuffer<float>& buffer)
{
    // With fewer than two channels there is no pair to compare, so the result is full positive
    // correlation.
    if (buffer.getNumChannels() < 2)
        return 1.0f;

    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getReadPointer (1);
    double lr = 0.0, ll = 0.0, rr = 0.0;

    for (int n = 0; n < buffer.getNumSamples(); ++n)
    {
        const auto l = (double) left[n], r = (double) right[n];
        lr += l * r;
        ll += l * l;
        rr += r * r;
    }

    const auto d = std::sqrt (ll * rr);
    // When either channel is silent or nearly so, the result is 0 rather than a division by a
    // near-zero product. The clamp holds rounding inside ±1; for example, right equal to minus
    // left gives -1.
    if (d < 1.0e-9)
        return 0.0f;

    return (float) std::clamp (lr / d, -1.0, 1.0);
}
} // namespace metering

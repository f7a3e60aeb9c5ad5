#include "DeEsser.h"

void DeEsser::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    filters.resize (spec.numChannels);
    envelopeDb.assign (spec.numChannels, 0.0f);

    for (auto& filter : filters)
        filter.coefficients = sideChainCoefficients;

    updateFilter();

    for (auto& filter : filters)
        filter.reset();

    std::fill (envelopeDb.begin(), envelopeDb.end(), 0.0f);
    gainReductionDb.store (0.0f);
}

void DeEsser::updateFilter()
{
    const auto fs = (float) sampleRate;
    const auto f = dsp_common::limitFrequency (freq, lowestFrequency, highestFrequency, fs);
    *sideChainCoefficients = dsp_common::butterworthHighPass (f, fs);
}

void DeEsser::process (juce::dsp::AudioBlock<float>& block)
{
    if (! enabled)
    {
        gainReductionDb.store (0.0f);
        return;
    }

    const auto fs = (float) sampleRate;
    const auto attack = std::exp (-1.0f / (fs * attackSeconds));
    const auto release = std::exp (-1.0f / (fs * releaseSeconds));

    float largestReduction = 0.0f;
    const auto numSamples = block.getNumSamples();

    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
    {
        auto* samples = block.getChannelPointer (ch);
        auto& filter = filters[ch];
        auto envelope = envelopeDb[ch];

        for (size_t i = 0; i < numSamples; ++i)
        {
            const auto x = samples[i];
            const auto high = filter.processSample (x);
            const auto level = dsp_common::levelDb (high);

            const auto coefficient = level > envelope ? attack : release;
            envelope = coefficient * envelope + (1.0f - coefficient) * level;

            const auto over = envelope - threshold;
            const auto reduction = std::min (over > 0.0f ? reductionSlope * over : 0.0f, range);
            largestReduction = std::max (largestReduction, reduction);

            samples[i] = (x - high) + high * dsp_common::gainForReductionDb (reduction);
        }

        envelopeDb[ch] = envelope;
    }

    gainReductionDb.store (largestReduction);
}

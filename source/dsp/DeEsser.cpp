#include "DeEsser.h"
#include "VectorMath.h"

void DeEsser::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    filters.prepare ((int) spec.numChannels);
    envelopeDb.assign (spec.numChannels, 0.0f);

    updateFilter();
    filters.reset();

    std::fill (envelopeDb.begin(), envelopeDb.end(), 0.0f);
    gainReductionDb.store (0.0f);
}

void DeEsser::updateFilter()
{
    const auto fs = (float) sampleRate;
    const auto f = dsp_common::limitFrequency (freq, lowestFrequency, highestFrequency, fs);
    filters.coefficients = StateVariableFilter::highPass (f, fs);
}

void DeEsser::process (juce::dsp::AudioBlock<float>& block)
{
    if (! enabled)
    {
        gainReductionDb.store (0.0f);
        return;
    }

    using vector_math::Batch;
    const auto fs = (float) sampleRate;
    const auto attack = dsp_common::smoothingCoefficient (attackSeconds, fs);
    const auto release = dsp_common::smoothingCoefficient (releaseSeconds, fs);

    float largestReduction = 0.0f;
    const auto numSamples = block.getNumSamples();
    vector_math::Chunk input, high, level;

    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
    {
        auto* samples = block.getChannelPointer (ch);
        auto envelope = envelopeDb[ch];

        // Filter and envelope are sequential; the level and the gain are computed per chunk.
        vector_math::forEachChunk (numSamples, [&] (size_t start, size_t n, size_t padded)
        {
            vector_math::copyPadded (samples + start, input.get(), n);

            filters.processChannel ((int) ch, input.get(), high.get(), n);
            std::fill (high.data + n, high.data + padded, 0.0f);

            vector_math::levelsDb (high.get(), level.get(), padded);

            auto* reduction = level.get(); // each level is read once, then replaced by its reduction
            for (size_t i = 0; i < n; ++i)
            {
                const auto l = level.data[i];
                const auto coefficient = l > envelope ? attack : release;
                envelope = coefficient * envelope + (1.0f - coefficient) * l;

                const auto over = envelope - threshold;
                reduction[i] = std::min (over > 0.0f ? reductionSlope * over : 0.0f, range);
                largestReduction = std::max (largestReduction, reduction[i]);
            }
            std::fill (reduction + n, reduction + padded, 0.0f);

            for (size_t i = 0; i < padded; i += vector_math::width)
            {
                const auto x = Batch::load_aligned (input.data + i);
                const auto h = Batch::load_aligned (high.data + i);
                ((x - h) + h * vector_math::gainForReductionDb (Batch::load_aligned (reduction + i))).store_aligned (input.data + i);
            }
            std::copy (input.data, input.data + n, samples + start);
        });

        envelopeDb[ch] = envelope;
    }

    gainReductionDb.store (largestReduction);
}

/*
 * Runs the de-esser block by block. A per-channel high-pass finds the sibilant band, a decibel
 * detector turns that band's level into a reduction, and only that band of the block is turned
 * down. prepare() must run first: it sizes the filter states and envelopes and designs the
 * filters. updateFilter() redesigns the filters and keeps their states. process() carries each
 * channel's envelope across blocks in envelopeDb and records whether any envelope moved, which
 * hasSettled() reads together with the filters' states.
 */
#include "DeEsser.h"
#include "VectorMath.h"

void DeEsser::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    filters.prepare ((int) spec.numChannels);
    keyFilters.prepare ((int) spec.numChannels);
    envelopeDb.assign (spec.numChannels, 0.0f);

    updateFilter();
    filters.reset();

    std::fill (envelopeDb.begin(), envelopeDb.end(), 0.0f);
    // Nothing counts as held until a block has run, so while enabled hasSettled() reports false
    // right after prepare().
    envelopesHeld = false;
    gainReductionDb.store (0.0f);
}

void DeEsser::updateFilter()
{
    const auto fs = (float) sampleRate;
    // Clamped to 1 to 12 kHz and to 0.499 of the sample rate, so at 22.05 kHz a 12 kHz setting
    // becomes about 11 kHz.
    const auto f = dsp_common::limitFrequency (freq, lowestFrequency, highestFrequency, fs);
    filters.coefficients = StateVariableFilter::highPass (f, fs);
    // The key's high-pass shares the block's coefficients, so both sides split at the same
    // frequency.
    keyFilters.coefficients = filters.coefficients;
}

void DeEsser::process (juce::dsp::AudioBlock<float>& block)
{
    // Disabled, the block passes untouched and the meter reads no reduction.
    if (! enabled)
    {
        gainReductionDb.store (0.0f);
        return;
    }

    using vector_math::width;
    const auto fs = (float) sampleRate;
    const auto release = dsp_common::smoothingCoefficient (releaseSeconds, fs);
    // Both release slots get the same coefficient, where FET1176 passes a fast and a slow release,
    // and the last field is zero.
    const kernels::EnvelopeSettings settings { dsp_common::smoothingCoefficient (attackSeconds, fs),
                                               release, release, threshold, reductionSlope, range, 0.0f };
    const auto& kernel = kernels::active();

    float largestReduction = 0.0f;
    envelopesHeld = block.getNumSamples() > 0;
    const auto channels = std::min (block.getNumChannels(), envelopeDb.size());
    vector_math::FrameChunk frames;
    vector_math::Chunk input[width], high[width], level[width];
    float* highs[width];
    float* levels[width];
    for (size_t c = 0; c < width; ++c)
    {
        highs[c] = high[c].get();
        levels[c] = level[c].get();
    }
    auto* filter = &filters;
    auto* keyFilter = &keyFilters;
    if (! externalKey && keyHeard)
        keyFilters.reset(); // a key switched on again starts from silence
    keyHeard = externalKey;

    // The filter and the envelope are sequential in time: they run on frames, a group of
    // channels side by side. The level and the gain run per channel over whole chunks.
    vector_math::forEachChannelGroup (block, channels, [&] (size_t first, size_t lanes, float* const* group)
    {
        kernels::EnvelopeState state {};
        vector_math::toLanes (envelopeDb.data() + first, lanes, state.envelope);

        vector_math::forEachChunk (block.getNumSamples(), [&] (size_t start, size_t n, size_t padded)
        {
            vector_math::interleave (group, lanes, start, n, frames);
            StateVariableFilter::processFramesInSeries (&filter, 1, first, lanes, frames, n);
            vector_math::deinterleave (frames, highs, lanes, 0, n);

            for (size_t c = 0; c < lanes; ++c)
            {
                vector_math::copyPadded (group[c] + start, input[c].get(), n);
                // The high band is zeroed from n to padded, so the padded kernels see silence
                // there.
                std::fill (highs[c] + n, highs[c] + padded, 0.0f);
            }

            if (externalKey)
            {
                for (size_t c = 0; c < lanes; ++c)
                    dsp_common::copyKey (key, first + c, start, n, levels[c]);
                vector_math::interleave (levels, lanes, 0, n, frames);
                StateVariableFilter::processFramesInSeries (&keyFilter, 1, first, lanes, frames, n);
                vector_math::deinterleave (frames, levels, lanes, 0, n);
            }
            for (size_t c = 0; c < lanes; ++c)
            {
                // With a key, the detector measures the key's high band; without one, the block's.
                // Either way levels ends up holding the level in dB.
                const auto* detected = highs[c];
                if (externalKey)
                {
                    std::fill (levels[c] + n, levels[c] + padded, 0.0f);
                    detected = levels[c];
                }
                kernel.levelsDb (detected, levels[c], padded);
            }

            vector_math::interleave (levels, lanes, 0, n, frames);
            // Only the n real frames pass the detector, so padding never advances the envelopes.
            kernel.deEsserDetector (settings, state, frames.get(), n);

            // Each channel's levels are replaced by its reductions.
            vector_math::deinterleave (frames, levels, lanes, 0, n);
            for (size_t c = 0; c < lanes; ++c)
            {
                std::fill (levels[c] + n, levels[c] + padded, 0.0f);
                // The reductions lower the high band within the block's own input, and only the n
                // real samples are written back.
                kernel.reduceSplitBand (input[c].get(), highs[c], levels[c], padded);
                std::copy (input[c].data, input[c].data + n, group[c] + start);
            }
        });

        // fromLanes reports whether a stored envelope changed, and any change in any group means
        // the block was not held.
        envelopesHeld = envelopesHeld && ! vector_math::fromLanes (state.envelope, lanes, envelopeDb.data() + first);
        largestReduction = std::max (largestReduction, *std::max_element (state.largestReduction, state.largestReduction + lanes));
    });

    gainReductionDb.store (largestReduction);
}

bool DeEsser::hasSettled() const noexcept
{
    return ! enabled
           || (envelopesHeld && filters.largestState() < dsp_common::settledLevel
               && keyFilters.largestState() < dsp_common::settledLevel);
}

void DeEsser::clearSettledState() noexcept
{
    if (enabled)
    {
        filters.reset();
        keyFilters.reset();
    }
}

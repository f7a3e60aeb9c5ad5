#include "FET1176.h"
#include "VectorMath.h"

void FET1176::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;

    inputGainStage.prepare (spec);
    outputGainStage.prepare (spec);
    inputGainStage.setRampDurationSeconds (dsp_common::trimRampSeconds);
    outputGainStage.setRampDurationSeconds (dsp_common::trimRampSeconds);

    envelopeDb.assign (spec.numChannels, 0.0f);
    fastEnvelopeDb.assign (spec.numChannels, 0.0f);
    envelopesHeld = false;
}

void FET1176::updateGains()
{
    inputGainStage.setGainDecibels (inputGain);
    outputGainStage.setGainDecibels (outputGain);
}

void FET1176::process (juce::dsp::AudioBlock<float>& block)
{
    if (bypass)
        return;

    juce::dsp::ProcessContextReplacing<float> context (block);
    inputGainStage.process (context);

    using vector_math::Batch;
    using vector_math::width;
    const auto fs = (float) sampleRate;
    const auto attack = Batch (dsp_common::smoothingCoefficient (attackSeconds, fs));
    const auto fastRelease = Batch (dsp_common::smoothingCoefficient (fastReleaseSeconds, fs));
    const auto slowRelease = Batch (dsp_common::smoothingCoefficient (slowReleaseSeconds, fs));
    const auto one = Batch (1.0f), zero = Batch (0.0f);

    float largestReduction = 0.0f;
    envelopesHeld = block.getNumSamples() > 0;
    const auto channels = std::min (block.getNumChannels(), envelopeDb.size());
    vector_math::FrameChunk frames;
    vector_math::Chunk input[width], level[width];
    float* levels[width];
    for (size_t c = 0; c < width; ++c)
        levels[c] = level[c].get();

    // The detector's recursion is sequential in time: it runs on frames, a group of channels
    // side by side. The level before it and the gain and saturation after it depend on one
    // sample each, so they run per channel over whole chunks.
    vector_math::forEachChannelGroup (block, channels, [&] (size_t first, size_t lanes, float* const* group)
    {
        auto envelope = vector_math::loadLanes (envelopeDb.data() + first, lanes);
        auto fastEnvelope = vector_math::loadLanes (fastEnvelopeDb.data() + first, lanes);
        const auto envelopeBefore = envelope, fastEnvelopeBefore = fastEnvelope;
        auto largest = zero;

        vector_math::forEachChunk (block.getNumSamples(), [&] (size_t start, size_t n, size_t padded)
        {
            for (size_t c = 0; c < lanes; ++c)
            {
                vector_math::copyPadded (group[c] + start, input[c].get(), n);
                vector_math::levelsDb (input[c].get(), levels[c], padded);
            }

            vector_math::interleave (levels, lanes, 0, n, frames);
            for (size_t i = 0; i < n; ++i)
            {
                const auto l = frames.load (i);
                const auto attacking = l > envelope;
                const auto attacked = attack * envelope + (one - attack) * l;

                const auto released = fastRelease * fastEnvelope + (one - fastRelease) * l;
                const auto slowReleased = slowRelease * envelope + (one - slowRelease) * l;
                const auto ceiling = released + Batch (largestLeadOverFastEnvelopeDb);
                const auto heldReleased = xsimd::select (ceiling < slowReleased, ceiling, slowReleased);

                envelope = xsimd::select (attacking, attacked, heldReleased);
                fastEnvelope = xsimd::select (attacking, attacked, released);

                const auto over = envelope - Batch (thresholdDb);
                const auto reduction = xsimd::select (over > zero, Batch (reductionSlope) * over, zero);
                largest = xsimd::max (largest, reduction);
                frames.store (i, reduction);
            }

            // Each channel's levels are replaced by its reductions.
            vector_math::deinterleave (frames, levels, lanes, 0, n);
            for (size_t c = 0; c < lanes; ++c)
            {
                std::fill (levels[c] + n, levels[c] + padded, 0.0f);
                saturate (input[c].get(), levels[c], padded);
                std::copy (input[c].data, input[c].data + n, group[c] + start);
            }
        });

        envelopesHeld = envelopesHeld && xsimd::all (envelope == envelopeBefore && fastEnvelope == fastEnvelopeBefore);
        vector_math::storeLanes (envelope, envelopeDb.data() + first, lanes);
        vector_math::storeLanes (fastEnvelope, fastEnvelopeDb.data() + first, lanes);
        largestReduction = std::max (largestReduction, vector_math::maxOfLanes (largest, lanes));
    });

    outputGainStage.process (context);
    gainReductionDb.store (largestReduction);
}

bool FET1176::hasSettled() const noexcept
{
    return bypass || (envelopesHeld && ! inputGainStage.isSmoothing() && ! outputGainStage.isSmoothing());
}

void FET1176::saturate (float* samples, const float* reductions, size_t n) noexcept
{
    using vector_math::Batch;

    for (size_t i = 0; i < n; i += vector_math::width)
    {
        const auto reduction = Batch::load_aligned (reductions + i);
        const auto y = Batch::load_aligned (samples + i) * vector_math::gainForReductionDb (reduction);
        const auto drive = Batch (1.0f) + xsimd::min (Batch (driveSlope) * reduction, Batch (largestExtraDrive));
        const auto saturated = xsimd::tanh (drive * y) / xsimd::tanh (drive);
        (saturated + Batch (cleanShare) * (y - saturated)).store_aligned (samples + i);
    }
}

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

    using vector_math::width;
    const auto fs = (float) sampleRate;
    const kernels::EnvelopeSettings settings { dsp_common::smoothingCoefficient (attackSeconds, fs),
                                               dsp_common::smoothingCoefficient (fastReleaseSeconds, fs),
                                               dsp_common::smoothingCoefficient (slowReleaseSeconds, fs),
                                               thresholdDb,
                                               reductionSlope,
                                               0.0f,
                                               largestLeadOverFastEnvelopeDb };
    const kernels::Saturation saturation { driveSlope, largestExtraDrive, cleanShare };
    const auto& kernel = kernels::active();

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
        kernels::EnvelopeState state {};
        vector_math::toLanes (envelopeDb.data() + first, lanes, state.envelope);
        vector_math::toLanes (fastEnvelopeDb.data() + first, lanes, state.fastEnvelope);

        vector_math::forEachChunk (block.getNumSamples(), [&] (size_t start, size_t n, size_t padded)
        {
            for (size_t c = 0; c < lanes; ++c)
            {
                vector_math::copyPadded (group[c] + start, input[c].get(), n);
                kernel.levelsDb (input[c].get(), levels[c], padded);
            }

            vector_math::interleave (levels, lanes, 0, n, frames);
            kernel.compressorDetector (settings, state, frames.get(), n);

            // Each channel's levels are replaced by its reductions.
            vector_math::deinterleave (frames, levels, lanes, 0, n);
            for (size_t c = 0; c < lanes; ++c)
            {
                std::fill (levels[c] + n, levels[c] + padded, 0.0f);
                kernel.compress (saturation, input[c].get(), levels[c], padded);
                std::copy (input[c].data, input[c].data + n, group[c] + start);
            }
        });

        const auto moved = vector_math::fromLanes (state.envelope, lanes, envelopeDb.data() + first);
        const auto fastMoved = vector_math::fromLanes (state.fastEnvelope, lanes, fastEnvelopeDb.data() + first);
        envelopesHeld = envelopesHeld && ! moved && ! fastMoved;
        largestReduction = std::max (largestReduction, *std::max_element (state.largestReduction, state.largestReduction + lanes));
    });

    outputGainStage.process (context);
    gainReductionDb.store (largestReduction);
}

bool FET1176::hasSettled() const noexcept
{
    return bypass || (envelopesHeld && ! inputGainStage.isSmoothing() && ! outputGainStage.isSmoothing());
}

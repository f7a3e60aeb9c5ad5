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
    previousEnvelopeDb.assign (spec.numChannels, 0.0f);
    previousFastEnvelopeDb.assign (spec.numChannels, 0.0f);
    envelopesHeld = false;

    const auto largestBlock = (size_t) std::max (spec.maximumBlockSize, 1u);
    oversampler.prepare (spec.numChannels, largestBlock);
    previousWay.setSize ((int) spec.numChannels, (int) largestBlock);
    fadeLength = std::max (1, (int) std::lround (qualityFadeSeconds * sampleRate));
    fadeRemaining = 0;
    oversampling = highQuality;
}

void FET1176::updateGains()
{
    inputGainStage.setGainDecibels (inputGain);
    outputGainStage.setGainDecibels (outputGain);
}

int FET1176::highQualityLatency() const noexcept
{
    return (int) std::lround (oversampler.delayAt (1000.0 / sampleRate));
}

void FET1176::process (juce::dsp::AudioBlock<float>& block)
{
    const auto switched = highQuality != oversampling;
    if (switched && highQuality && (bypass || fadeRemaining == 0))
        oversampler.reset(); // unless it still runs the way that was fading out

    if (bypass)
    {
        // Bypassed, the block still passes the oversampling filters, so that the delay the
        // host compensates stays the same.
        oversampling = highQuality;
        fadeRemaining = 0;
        if (oversampling)
            forEachSegment (block, [this] (auto& segment) { oversampler.downsample (oversampler.upsample (segment), segment); });
        return;
    }

    juce::dsp::ProcessContextReplacing<float> context (block);
    inputGainStage.process (context);

    if (switched)
    {
        oversampling = highQuality;
        std::copy (envelopeDb.begin(), envelopeDb.end(), previousEnvelopeDb.begin());
        std::copy (fastEnvelopeDb.begin(), fastEnvelopeDb.end(), previousFastEnvelopeDb.begin());
        fadeRemaining = fadeLength;
    }

    Envelopes envelopes { envelopeDb, fastEnvelopeDb };
    envelopes.held = block.getNumSamples() > 0;
    if (! oversampling && fadeRemaining == 0)
    {
        compress (block, (float) sampleRate, envelopes);
    }
    else
    {
        forEachSegment (block, [this, &envelopes] (auto& segment) { processSegment (segment, envelopes); });
    }
    envelopesHeld = envelopes.held;

    outputGainStage.process (context);
    gainReductionDb.store (envelopes.largestReduction);
}

template <typename Function>
void FET1176::forEachSegment (juce::dsp::AudioBlock<float>& block, Function&& function)
{
    for (size_t start = 0; start < block.getNumSamples(); start += oversampler.largestBlock())
    {
        auto segment = block.getSubBlock (start, std::min (oversampler.largestBlock(), block.getNumSamples() - start));
        function (segment);
    }
}

void FET1176::processSegment (juce::dsp::AudioBlock<float>& block, Envelopes& envelopes)
{
    const auto n = block.getNumSamples();
    const auto fading = std::min ((size_t) fadeRemaining, n);
    auto previous = juce::dsp::AudioBlock<float> (previousWay)
                        .getSubsetChannelBlock (0, std::min (block.getNumChannels(), (size_t) previousWay.getNumChannels()))
                        .getSubBlock (0, n);
    if (fading > 0)
        previous.copyFrom (block);

    compressOneWay (block, oversampling, envelopes);
    if (fading == 0)
        return;

    Envelopes previousEnvelopes { previousEnvelopeDb, previousFastEnvelopeDb };
    compressOneWay (previous, ! oversampling, previousEnvelopes);

    // A linear crossfade: the two ways differ by a few samples' delay, so their sum keeps the level.
    for (size_t c = 0; c < previous.getNumChannels(); ++c)
    {
        auto* out = block.getChannelPointer (c);
        const auto* from = previous.getChannelPointer (c);
        for (size_t i = 0; i < fading; ++i)
        {
            const auto towardsNew = (float) (fadeLength - fadeRemaining + (int) i + 1) / (float) fadeLength;
            out[i] = from[i] + towardsNew * (out[i] - from[i]);
        }
    }
    fadeRemaining -= (int) fading;
    envelopes.held = false;
}

void FET1176::compressOneWay (juce::dsp::AudioBlock<float>& block, bool oversampled, Envelopes& envelopes)
{
    if (! oversampled)
    {
        compress (block, (float) sampleRate, envelopes);
        return;
    }
    auto fast = oversampler.upsample (block);
    compress (fast, (float) (sampleRate * Oversampler::factor), envelopes);
    oversampler.downsample (fast, block);
}

void FET1176::compress (juce::dsp::AudioBlock<float>& block, float fs, Envelopes& envelopes)
{
    using vector_math::width;
    const kernels::EnvelopeSettings settings { dsp_common::smoothingCoefficient (attackSeconds, fs),
                                               dsp_common::smoothingCoefficient (fastReleaseSeconds, fs),
                                               dsp_common::smoothingCoefficient (slowReleaseSeconds, fs),
                                               thresholdDb,
                                               reductionSlope,
                                               0.0f,
                                               largestLeadOverFastEnvelopeDb };
    const kernels::Saturation saturation { driveSlope, largestExtraDrive, cleanShare };
    const auto& kernel = kernels::active();

    const auto channels = std::min (block.getNumChannels(), envelopes.envelopeDb.size());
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
        vector_math::toLanes (envelopes.envelopeDb.data() + first, lanes, state.envelope);
        vector_math::toLanes (envelopes.fastEnvelopeDb.data() + first, lanes, state.fastEnvelope);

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

        const auto moved = vector_math::fromLanes (state.envelope, lanes, envelopes.envelopeDb.data() + first);
        const auto fastMoved = vector_math::fromLanes (state.fastEnvelope, lanes, envelopes.fastEnvelopeDb.data() + first);
        envelopes.held = envelopes.held && ! moved && ! fastMoved;
        envelopes.largestReduction = std::max (envelopes.largestReduction,
                                               *std::max_element (state.largestReduction, state.largestReduction + lanes));
    });
}

bool FET1176::hasSettled() const noexcept
{
    const auto filtersSettled = ! oversampling || oversampler.hasSettled();
    if (bypass)
        return filtersSettled;
    return envelopesHeld && fadeRemaining == 0 && filtersSettled && ! inputGainStage.isSmoothing()
           && ! outputGainStage.isSmoothing();
}

void FET1176::clearSettledState() noexcept
{
    oversampler.reset();
}

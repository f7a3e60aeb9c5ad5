/*
 * Runs the compressor. process() trims the input, prepares what the detector hears, and compresses
 * at the base rate or, with highQuality, in segments through an oversampler. It then trims the
 * output and mixes in a dry copy when mix is below 1. A change of highQuality is crossfaded: while
 * the fade lasts, the way switched from runs on a copy of each segment, with envelopes saved at
 * the switch. The main path, the key and the dry signal each have their own oversampler, so all
 * three pass the same filters. prepare() must run first, and blocks may be no longer than its
 * maximum block size.
 */
#include "FET1176.h"
#include "VectorMath.h"

void FET1176::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;

    inputGainStage.prepare (spec);
    outputGainStage.prepare (spec);
    // The trims glide over 20 ms instead of jumping, and hasSettled() waits for each ramp to end.
    inputGainStage.setRampDurationSeconds (dsp_common::trimRampSeconds);
    outputGainStage.setRampDurationSeconds (dsp_common::trimRampSeconds);

    envelopeDb.assign (spec.numChannels, 0.0f);
    fastEnvelopeDb.assign (spec.numChannels, 0.0f);
    previousEnvelopeDb.assign (spec.numChannels, 0.0f);
    previousFastEnvelopeDb.assign (spec.numChannels, 0.0f);
    envelopesHeld = false;

    // At least one sample, so the buffers and oversamplers are never sized zero.
    const auto largestBlock = (size_t) std::max (spec.maximumBlockSize, 1u);
    oversampler.prepare (spec.numChannels, largestBlock);
    previousWay.setSize ((int) spec.numChannels, (int) largestBlock);
    // At 48 kHz the fade lasts 960 samples. It is at least one, since processSegment divides by
    // it.
    fadeLength = std::max (1, (int) std::lround (qualityFadeSeconds * sampleRate));
    fadeRemaining = 0;
    // Matching highQuality here means the first block does not crossfade.
    oversampling = highQuality;

    keyGainStage.prepare (spec);
    keyGainStage.setRampDurationSeconds (dsp_common::trimRampSeconds);
    keyFilter.prepare ((int) spec.numChannels);
    updateKeyFilter();
    detectorBuffer.setSize ((int) spec.numChannels, (int) largestBlock);
    keyOversampler.prepare (spec.numChannels, largestBlock);
    hearsOwnBlock = true;

    dryBuffer.setSize ((int) spec.numChannels, (int) largestBlock);
    dryOversampler.prepare (spec.numChannels, largestBlock);
    dryPathRan = false;
    mixSmoothed.reset (sampleRate, mixRampSeconds);
    // Starting at the current mix, the first block does not glide.
    mixSmoothed.setCurrentAndTargetValue (mix);
    mixRamp.assign (largestBlock, 1.0f);
}

void FET1176::updateGains()
{
    inputGainStage.setGainDecibels (inputGain);
    outputGainStage.setGainDecibels (outputGain);
    // The key's trim follows the input trim, so the key is driven as hard as the block.
    keyGainStage.setGainDecibels (inputGain);
}

void FET1176::updateKeyFilter()
{
    const auto fs = (float) sampleRate;
    // Limited to 20 to 500 Hz and to 0.499 of the rate. At 20 Hz, prepareDetector treats the
    // high-pass as off.
    const auto f = dsp_common::limitFrequency (keyHighPass, keyHighPassOff, highestKeyHighPass, fs);
    keyFilter.coefficients = StateVariableFilter::highPass (f, fs);
}

int FET1176::highQualityLatency() const noexcept
{
    return (int) std::lround (oversampler.delayAt (1000.0 / sampleRate));
}

void FET1176::process (juce::dsp::AudioBlock<float>& block)
{
    const auto switched = highQuality != oversampling;
    // Entering high quality, the key and dry oversamplers start from silence. The main one keeps
    // its state only while a fade out of high quality still runs through it.
    if (switched && highQuality)
    {
        keyOversampler.reset();
        dryOversampler.reset();
        if (bypass || fadeRemaining == 0)
            oversampler.reset(); // unless it still runs the way that was fading out
    }

    if (bypass)
    {
        // Bypassed, the block still passes the oversampling filters, so that the delay the
        // host compensates stays the same.
        oversampling = highQuality;
        // Bypass adopts the new quality at once: there is no fade, the trims and envelopes are
        // left alone, and the mix jumps to its target.
        fadeRemaining = 0;
        mixSmoothed.setCurrentAndTargetValue (mix);
        if (oversampling)
            forEachSegment (block, [this] (auto& segment, size_t) { oversampler.downsample (oversampler.upsample (segment), segment); });
        return;
    }

    mixSmoothed.setTargetValue (mix);
    const auto mixing = mixesDry();
    // The dry copy is taken before the input trim and mixed in after the output trim, so it passes
    // neither trim.
    if (mixing)
        juce::dsp::AudioBlock<float> (dryBuffer).getSubsetChannelBlock (0, std::min (block.getNumChannels(), (size_t) dryBuffer.getNumChannels()))
            .getSubBlock (0, block.getNumSamples())
            .copyFrom (block);

    juce::dsp::ProcessContextReplacing<float> context (block);
    inputGainStage.process (context);
    // Runs after the input trim, so a high-passed copy of the block carries the trim too.
    const auto* detector = prepareDetector (block);

    // The envelopes at the switch seed the way switched from, which then runs on its own copies
    // for fadeLength samples.
    if (switched)
    {
        oversampling = highQuality;
        std::copy (envelopeDb.begin(), envelopeDb.end(), previousEnvelopeDb.begin());
        std::copy (fastEnvelopeDb.begin(), fastEnvelopeDb.end(), previousFastEnvelopeDb.begin());
        fadeRemaining = fadeLength;
    }

    Envelopes envelopes { envelopeDb, fastEnvelopeDb };
    envelopes.held = block.getNumSamples() > 0;
    // At the base rate with no fade, the whole block runs at once. Otherwise the oversampler's
    // buffers limit each pass to a segment.
    if (! oversampling && fadeRemaining == 0)
    {
        compress (block, detector, (float) sampleRate, envelopes);
    }
    else
    {
        forEachSegment (block, [this, detector, &envelopes] (auto& segment, size_t start)
        {
            if (detector == nullptr)
                return processSegment (segment, nullptr, envelopes);
            const auto detectorSegment = detector->getSubBlock (start, segment.getNumSamples());
            processSegment (segment, &detectorSegment, envelopes);
        });
    }
    envelopesHeld = envelopes.held;

    outputGainStage.process (context);
    if (mixing)
        mixInDry (block);
    else if (dryPathRan)
        dryOversampler.reset(); // the dry path starts from silence when a mix begins
    dryPathRan = mixing;

    // Only the current way's reductions reach the meter; during a fade, the previous way's are not
    // counted.
    gainReductionDb.store (envelopes.largestReduction);
}

const juce::dsp::AudioBlock<float>* FET1176::prepareDetector (const juce::dsp::AudioBlock<float>& block)
{
    const auto highPassed = keyHighPass > keyHighPassOff;
    if (! externalKey && ! highPassed)
    {
        // On returning to the block itself, the high-pass and key oversampler are reset once, so
        // they start from silence when next used.
        if (! hearsOwnBlock)
        {
            keyFilter.reset();
            keyOversampler.reset();
            hearsOwnBlock = true;
        }
        keyGainStage.reset();
        return nullptr;
    }
    hearsOwnBlock = false;

    const auto n = block.getNumSamples();
    // A view of the first n samples of the detector buffer, with as many channels as both it and
    // the block have.
    detectorBlock = juce::dsp::AudioBlock<float> (detectorBuffer)
                        .getSubsetChannelBlock (0, std::min (block.getNumChannels(), (size_t) detectorBuffer.getNumChannels()))
                        .getSubBlock (0, n);
    if (externalKey)
    {
        for (size_t c = 0; c < detectorBlock.getNumChannels(); ++c)
            dsp_common::copyKey (key, c, 0, n, detectorBlock.getChannelPointer (c));
        keyGainStage.process (juce::dsp::ProcessContextReplacing<float> (detectorBlock));
    }
    else
    {
        detectorBlock.copyFrom (block); // already trimmed
        keyGainStage.reset();
    }

    if (highPassed)
    {
        auto* filter = &keyFilter;
        StateVariableFilter::processInSeries (&filter, 1, detectorBlock);
    }
    else
    {
        // Reset while off, so the high-pass starts from silence when it is turned on.
        keyFilter.reset();
    }
    return &detectorBlock;
}

void FET1176::mixInDry (juce::dsp::AudioBlock<float>& block)
{
    const auto n = block.getNumSamples();
    auto dry = juce::dsp::AudioBlock<float> (dryBuffer)
                   .getSubsetChannelBlock (0, std::min (block.getNumChannels(), (size_t) dryBuffer.getNumChannels()))
                   .getSubBlock (0, n);
    // In high quality, the dry copy passes the same up- and down-sampling filters as the wet, so
    // the two line up in time before they are summed.
    if (oversampling)
        forEachSegment (dry, [this] (auto& segment, size_t) { dryOversampler.downsample (dryOversampler.upsample (segment), segment); });

    // The ramp is drawn once per sample and shared by every channel. For m = 0.25, an output
    // sample is a quarter wet and three quarters dry.
    for (size_t i = 0; i < n; ++i)
        mixRamp[i] = mixSmoothed.getNextValue();

    // wet * m + dry * (1 - m): exactly the dry signal at 0 and the compressed one at 1.
    for (size_t c = 0; c < dry.getNumChannels(); ++c)
    {
        auto* out = block.getChannelPointer (c);
        const auto* in = dry.getChannelPointer (c);
        for (size_t i = 0; i < n; ++i)
            out[i] = out[i] * mixRamp[i] + in[i] * (1.0f - mixRamp[i]);
    }
}

template <typename Function>
void FET1176::forEachSegment (juce::dsp::AudioBlock<float>& block, Function&& function)
{
    // With a largest block of 512, a 1000-sample block runs as 512 samples from 0 and 488 from
    // 512.
    for (size_t start = 0; start < block.getNumSamples(); start += oversampler.largestBlock())
    {
        auto segment = block.getSubBlock (start, std::min (oversampler.largestBlock(), block.getNumSamples() - start));
        function (segment, start);
    }
}

void FET1176::processSegment (juce::dsp::AudioBlock<float>& block, const juce::dsp::AudioBlock<float>* detector,
                              Envelopes& envelopes)
{
    const auto n = block.getNumSamples();
    const auto fading = std::min ((size_t) fadeRemaining, n);
    auto previous = juce::dsp::AudioBlock<float> (previousWay)
                        .getSubsetChannelBlock (0, std::min (block.getNumChannels(), (size_t) previousWay.getNumChannels()))
                        .getSubBlock (0, n);
    // The copy is taken before compressOneWay overwrites the block in place.
    if (fading > 0)
        previous.copyFrom (block);

    compressOneWay (block, detector, oversampling, envelopes);
    if (fading == 0)
        return;

    Envelopes previousEnvelopes { previousEnvelopeDb, previousFastEnvelopeDb };
    // Exactly one of the two ways is oversampled, so the oversampler and keyOversampler each run
    // once per segment, and one detector serves both ways.
    compressOneWay (previous, detector, ! oversampling, previousEnvelopes);

    // A linear crossfade: the two ways differ by a few samples' delay, so their sum keeps the level.
    for (size_t c = 0; c < previous.getNumChannels(); ++c)
    {
        auto* out = block.getChannelPointer (c);
        const auto* from = previous.getChannelPointer (c);
        for (size_t i = 0; i < fading; ++i)
        {
            // The weight reaches 1 on the fade's last sample. With fadeLength 960, the first faded
            // sample gets 1/960 of the new way, and the sample where fadeRemaining minus i is 1
            // gets 960/960.
            const auto towardsNew = (float) (fadeLength - fadeRemaining + (int) i + 1) / (float) fadeLength;
            out[i] = from[i] + towardsNew * (out[i] - from[i]);
        }
    }
    fadeRemaining -= (int) fading;
    // A fade in progress keeps hasSettled() false.
    envelopes.held = false;
}

void FET1176::compressOneWay (juce::dsp::AudioBlock<float>& block, const juce::dsp::AudioBlock<float>* detector,
                              bool oversampled, Envelopes& envelopes)
{
    if (! oversampled)
    {
        compress (block, detector, (float) sampleRate, envelopes);
        return;
    }
    auto fast = oversampler.upsample (block);
    // compress() derives its coefficients from this rate, so the time constants stay the same in
    // seconds at four times the rate.
    const auto rate = (float) (sampleRate * Oversampler::factor);
    if (detector == nullptr)
    {
        compress (fast, nullptr, rate, envelopes);
    }
    else
    {
        const auto fastDetector = keyOversampler.upsample (*detector);
        compress (fast, &fastDetector, rate, envelopes);
    }
    oversampler.downsample (fast, block);
}

void FET1176::compress (juce::dsp::AudioBlock<float>& block, const juce::dsp::AudioBlock<float>* detector, float fs,
                        Envelopes& envelopes)
{
    using vector_math::width;
    // The coefficients are recomputed for each rate: the 0.5 ms attack gives e^(-1/24), about
    // 0.959, at 48 kHz and about 0.990 at 192 kHz.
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
                // Without a detector, the block's own trimmed samples are measured. With one, its
                // channel first + c is measured at the same offset.
                if (detector == nullptr)
                {
                    kernel.levelsDb (input[c].get(), levels[c], padded);
                }
                else
                {
                    vector_math::copyPadded (detector->getChannelPointer (first + c) + start, levels[c], n);
                    kernel.levelsDb (levels[c], levels[c], padded);
                }
            }

            vector_math::interleave (levels, lanes, 0, n, frames);
            // Only the n real frames pass the detector's recursion, so padding never moves the
            // envelopes.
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
        // Held only if no group's slow or fast envelope moved in any pass. largestReduction
        // accumulates across groups and, within one process(), across segments.
        envelopes.held = envelopes.held && ! moved && ! fastMoved;
        envelopes.largestReduction = std::max (envelopes.largestReduction,
                                               *std::max_element (state.largestReduction, state.largestReduction + lanes));
    });
}

bool FET1176::hasSettled() const noexcept
{
    // The oversamplers count only in high quality. Bypassed, they are all that runs, so nothing
    // else is checked.
    const auto filtersSettled = ! oversampling
                                || (oversampler.hasSettled() && keyOversampler.hasSettled() && dryOversampler.hasSettled());
    if (bypass)
        return filtersSettled;
    return envelopesHeld && fadeRemaining == 0 && filtersSettled && ! inputGainStage.isSmoothing()
           && ! outputGainStage.isSmoothing() && ! keyGainStage.isSmoothing() && ! mixSmoothed.isSmoothing()
           && keyFilter.largestState() < dsp_common::settledLevel;
}

void FET1176::clearSettledState() noexcept
{
    oversampler.reset();
    keyOversampler.reset();
    dryOversampler.reset();
    keyFilter.reset();
}

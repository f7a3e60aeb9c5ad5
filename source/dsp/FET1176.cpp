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

    const auto fs = (float) sampleRate;
    const auto attack = dsp_common::smoothingCoefficient (attackSeconds, fs);
    const auto fastRelease = dsp_common::smoothingCoefficient (fastReleaseSeconds, fs);
    const auto slowRelease = dsp_common::smoothingCoefficient (slowReleaseSeconds, fs);

    float largestReduction = 0.0f;
    const auto numSamples = block.getNumSamples();
    vector_math::Chunk input, level, reduction;

    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
    {
        auto* samples = block.getChannelPointer (ch);
        auto envelope = envelopeDb[ch];
        auto fastEnvelope = fastEnvelopeDb[ch];

        // The detector's recursion is sequential; the level before it and the gain and
        // saturation after it depend on one sample each, so they run vectorised per chunk.
        vector_math::forEachChunk (numSamples, [&] (size_t start, size_t n, size_t padded)
        {
            vector_math::copyPadded (samples + start, input.get(), n);
            vector_math::levelsDb (input.get(), level.get(), padded);

            for (size_t i = 0; i < n; ++i)
            {
                const auto l = level.data[i];
                if (l > envelope)
                {
                    envelope = attack * envelope + (1.0f - attack) * l;
                    fastEnvelope = envelope;
                }
                else
                {
                    fastEnvelope = fastRelease * fastEnvelope + (1.0f - fastRelease) * l;
                    envelope = slowRelease * envelope + (1.0f - slowRelease) * l;
                    if (fastEnvelope + largestLeadOverFastEnvelopeDb < envelope)
                        envelope = fastEnvelope + largestLeadOverFastEnvelopeDb;
                }

                const auto over = envelope - thresholdDb;
                reduction.data[i] = over > 0.0f ? reductionSlope * over : 0.0f;
                largestReduction = std::max (largestReduction, reduction.data[i]);
            }
            std::fill (reduction.data + n, reduction.data + padded, 0.0f);

            saturate (input.get(), reduction.get(), padded);
            std::copy (input.data, input.data + n, samples + start);
        });

        envelopeDb[ch] = envelope;
        fastEnvelopeDb[ch] = fastEnvelope;
    }

    outputGainStage.process (context);
    gainReductionDb.store (largestReduction);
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

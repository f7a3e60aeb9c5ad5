#include "FET1176.h"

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
    const auto attack = std::exp (-1.0f / (fs * attackSeconds));
    const auto fastRelease = std::exp (-1.0f / (fs * fastReleaseSeconds));
    const auto slowRelease = std::exp (-1.0f / (fs * slowReleaseSeconds));

    float largestReduction = 0.0f;
    const auto numSamples = block.getNumSamples();

    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
    {
        auto* samples = block.getChannelPointer (ch);
        auto envelope = envelopeDb[ch];
        auto fastEnvelope = fastEnvelopeDb[ch];

        for (size_t i = 0; i < numSamples; ++i)
        {
            const auto x = samples[i];
            const auto level = dsp_common::levelDb (x);

            if (level > envelope)
            {
                envelope = attack * envelope + (1.0f - attack) * level;
                fastEnvelope = envelope;
            }
            else
            {
                fastEnvelope = fastRelease * fastEnvelope + (1.0f - fastRelease) * level;
                envelope = slowRelease * envelope + (1.0f - slowRelease) * level;
                if (fastEnvelope + largestLeadOverFastEnvelopeDb < envelope)
                    envelope = fastEnvelope + largestLeadOverFastEnvelopeDb;
            }

            const auto over = envelope - thresholdDb;
            const auto reduction = over > 0.0f ? reductionSlope * over : 0.0f;
            largestReduction = std::max (largestReduction, reduction);

            const auto y = x * dsp_common::gainForReductionDb (reduction);
            const auto drive = 1.0f + std::min (driveSlope * reduction, largestExtraDrive);
            const auto saturated = std::tanh (drive * y) / std::tanh (drive);
            samples[i] = saturated + cleanShare * (y - saturated);
        }

        envelopeDb[ch] = envelope;
        fastEnvelopeDb[ch] = fastEnvelope;
    }

    outputGainStage.process (context);
    gainReductionDb.store (largestReduction);
}

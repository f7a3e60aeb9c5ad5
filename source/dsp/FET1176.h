#pragma once

#include "DspCommon.h"

#include <atomic>
#include <vector>

/** A compressor of fixed character: a decibel detector with a two-stage release drives a
    4:1 reduction above -18 dB and a soft saturator whose drive grows with the reduction. */
class FET1176
{
public:
    static constexpr float thresholdDb = -18.0f;
    static constexpr float reductionSlope = 0.75f;
    static constexpr float attackSeconds = 0.0005f;
    static constexpr float fastReleaseSeconds = 0.077f;
    static constexpr float slowReleaseSeconds = 0.22f;
    static constexpr float largestLeadOverFastEnvelopeDb = 6.0f;
    static constexpr float driveSlope = 0.05f;
    static constexpr float largestExtraDrive = 1.5f;
    static constexpr float cleanShare = 0.15f;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void updateGains();
    void process (juce::dsp::AudioBlock<float>& block);

    /** True when bypassed, or when the trims have reached their targets and the last block
        processed left the envelopes where they were: with silence coming in, they rest at the
        fixed point of their release, and a silent block would change nothing. */
    bool hasSettled() const noexcept;

    double sampleRate = 44100.0;
    float inputGain = 0.0f;
    float outputGain = 0.0f;
    bool bypass = false;

    juce::dsp::Gain<float> inputGainStage, outputGainStage;

    std::vector<float> envelopeDb;
    std::vector<float> fastEnvelopeDb;

    /** Largest gain reduction of the last processed block, in dB; read by the editor. */
    std::atomic<float> gainReductionDb { 0.0f };

private:
    bool envelopesHeld = false;
};

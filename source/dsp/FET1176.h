#pragma once

#include "DspCommon.h"
#include "Oversampler.h"

#include <atomic>
#include <vector>

/** A compressor of fixed character: a decibel detector with a two-stage release drives a
    4:1 reduction above -18 dB and a soft saturator whose drive grows with the reduction. With
    highQuality, the detector, gain and saturator run at four times the sample rate, so that the
    saturator's harmonics above half the rate are filtered off instead of folding back. */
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

    /** How long a switch of highQuality crossfades from one way to the other. */
    static constexpr double qualityFadeSeconds = 0.02;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void updateGains();
    void process (juce::dsp::AudioBlock<float>& block);

    /** True when bypassed, or when the trims have reached their targets and the last block
        processed left the envelopes where they were: with silence coming in, they rest at the
        fixed point of their release, and a silent block would change nothing. With
        highQuality, the oversampling filters' states must also have decayed, and no switch be
        fading. */
    bool hasSettled() const noexcept;

    /** Clears the oversampling filters' states, which hasSettled() found decayed. */
    void clearSettledState() noexcept;

    /** The delay that highQuality adds, rounded to whole samples at the prepared rate: the
        oversampling filters' group delay at 1 kHz. */
    int highQualityLatency() const noexcept;

    double sampleRate = 44100.0;
    float inputGain = 0.0f;
    float outputGain = 0.0f;
    bool bypass = false;
    bool highQuality = false;

    juce::dsp::Gain<float> inputGainStage, outputGainStage;

    std::vector<float> envelopeDb;
    std::vector<float> fastEnvelopeDb;

    /** Largest gain reduction of the last processed block, in dB; read by the editor. */
    std::atomic<float> gainReductionDb { 0.0f };

private:
    /** The detector's envelopes for a group of channels, and what a pass over them found. */
    struct Envelopes
    {
        std::vector<float>& envelopeDb;
        std::vector<float>& fastEnvelopeDb;
        float largestReduction = 0.0f;
        bool held = true;
    };

    /** Detector, gain and saturator over a block at the given rate. */
    static void compress (juce::dsp::AudioBlock<float>& block, float rate, Envelopes& envelopes);

    /** The block through the compressor the way `oversampled` says, at most the oversampler's
        largest block long. */
    void compressOneWay (juce::dsp::AudioBlock<float>& block, bool oversampled, Envelopes& envelopes);

    /** Calls function with each part of the block that the oversampler's buffers hold. */
    template <typename Function>
    void forEachSegment (juce::dsp::AudioBlock<float>& block, Function&& function);

    /** Runs a block no longer than the oversampler's largest, fading between the ways when a
        switch of highQuality is under way. */
    void processSegment (juce::dsp::AudioBlock<float>& block, Envelopes& envelopes);

    Oversampler oversampler;
    bool oversampling = false;
    bool envelopesHeld = false;

    // While a switch fades: the way switched from runs on a copy of the block, with the
    // envelopes as they were at the switch.
    int fadeLength = 0;
    int fadeRemaining = 0;
    juce::AudioBuffer<float> previousWay;
    std::vector<float> previousEnvelopeDb, previousFastEnvelopeDb;
};

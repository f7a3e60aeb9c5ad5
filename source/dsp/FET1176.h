#pragma once

#include "DspCommon.h"
#include "Oversampler.h"
#include "StateVariableFilter.h"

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

    /** The detector's high-pass at this frequency or below is off. */
    static constexpr float keyHighPassOff = 20.0f;
    static constexpr float highestKeyHighPass = 500.0f;

    /** How long a change of mix takes to glide to its new value. */
    static constexpr double mixRampSeconds = 0.02;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void updateGains();

    /** Designs the detector's high-pass for keyHighPass, keeping its state. */
    void updateKeyFilter();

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

    /** The detector's high-pass as it is designed now (for drawing its response). */
    const StateVariableFilter::Coefficients& keyFilterCoefficients() const noexcept { return keyFilter.coefficients; }

    double sampleRate = 44100.0;
    float inputGain = 0.0f;
    float outputGain = 0.0f;
    bool bypass = false;
    bool highQuality = false;

    /** The detector hears `key` instead of the block it compresses. */
    bool externalKey = false;
    /** The detector's high-pass, in Hz: bass in what it hears then does not pump the signal. */
    float keyHighPass = keyHighPassOff;
    /** The share of the compressed signal in the output, 0 to 1; the rest is the block as it
        came in, delayed and filtered as the compressed signal is. At 1 the output is the
        compressed signal itself. */
    float mix = 1.0f;
    /** The key for the next block: as many channels and samples as the block, or empty (or
        short) where nothing is connected, which the detector hears as silence. Like the block,
        it passes the input trim, so that the trim sets how hard the key compresses. */
    juce::dsp::AudioBlock<const float> key;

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

    /** Detector, gain and saturator over a block at the given rate; the detector hears the
        block itself, or `detector` (as many channels and samples) where given. */
    static void compress (juce::dsp::AudioBlock<float>& block, const juce::dsp::AudioBlock<float>* detector, float rate,
                          Envelopes& envelopes);

    /** The block through the compressor the way `oversampled` says, at most the oversampler's
        largest block long. */
    void compressOneWay (juce::dsp::AudioBlock<float>& block, const juce::dsp::AudioBlock<float>* detector, bool oversampled,
                         Envelopes& envelopes);

    /** Calls function (segment, start) with each part of the block that the oversampler's
        buffers hold. */
    template <typename Function>
    void forEachSegment (juce::dsp::AudioBlock<float>& block, Function&& function);

    /** Runs a block no longer than the oversampler's largest, fading between the ways when a
        switch of highQuality is under way. */
    void processSegment (juce::dsp::AudioBlock<float>& block, const juce::dsp::AudioBlock<float>* detector,
                         Envelopes& envelopes);

    /** What the detector hears when it does not hear the block itself (a key, or a high-pass):
        filled for the block after the input trim ran, or null when it hears the block. */
    const juce::dsp::AudioBlock<float>* prepareDetector (const juce::dsp::AudioBlock<float>& block);

    /** Whether the output holds any of the dry signal in this block. */
    bool mixesDry() const noexcept { return mixSmoothed.isSmoothing() || mixSmoothed.getTargetValue() < 1.0f; }

    /** Mixes the dry copy of the block's input into the compressed block, the dry passing the
        oversampling filters as the compressed signal did. */
    void mixInDry (juce::dsp::AudioBlock<float>& block);

    Oversampler oversampler;
    bool oversampling = false;
    bool envelopesHeld = false;

    // While a switch fades: the way switched from runs on a copy of the block, with the
    // envelopes as they were at the switch.
    int fadeLength = 0;
    int fadeRemaining = 0;
    juce::AudioBuffer<float> previousWay;
    std::vector<float> previousEnvelopeDb, previousFastEnvelopeDb;

    // The detector's own signal, its trim (which follows the input trim) and its high-pass,
    // and the oversampler that brings it to the detector's rate in high quality.
    juce::AudioBuffer<float> detectorBuffer;
    juce::dsp::AudioBlock<float> detectorBlock;
    juce::dsp::Gain<float> keyGainStage;
    StateVariableFilter keyFilter;
    Oversampler keyOversampler;
    bool hearsOwnBlock = true;

    // The dry signal of a mix below 1, with the filters it passes in high quality.
    juce::AudioBuffer<float> dryBuffer;
    Oversampler dryOversampler;
    bool dryPathRan = false;
    juce::SmoothedValue<float> mixSmoothed { 1.0f };
    std::vector<float> mixRamp;
};

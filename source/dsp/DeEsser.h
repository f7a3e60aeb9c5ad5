#pragma once

#include "DspCommon.h"
#include "StateVariableFilter.h"

#include <atomic>
#include <vector>

/** Split-band de-esser: a high-pass side chain finds the sibilant band, whose level above
    the threshold turns down that band alone, by at most the range. */
class DeEsser
{
public:
    static constexpr float attackSeconds = 0.002f;
    static constexpr float releaseSeconds = 0.03f;
    static constexpr float reductionSlope = 0.75f;
    static constexpr float lowestFrequency = 1000.0f;
    static constexpr float highestFrequency = 12000.0f;

    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Designs the side-chain high-pass for freq, keeping the filters' state. */
    void updateFilter();

    void process (juce::dsp::AudioBlock<float>& block);

    /** True when disabled, or when the side-chain filter's state is below
        dsp_common::settledLevel and the last block processed left the envelopes where they
        were (the fixed point of their release under silence). */
    bool hasSettled() const noexcept;

    /** Clears the side-chain filter's state, which hasSettled() found decayed; when disabled,
        the state stays as it was left. */
    void clearSettledState() noexcept;

    double sampleRate = 44100.0;
    bool enabled = true;
    float freq = 6000.0f;
    float threshold = -24.0f;
    float range = 12.0f;

    /** The side-chain high-pass, one state per channel, all with the same coefficients. */
    StateVariableFilter filters;
    std::vector<float> envelopeDb;

    /** Largest reduction of the last processed block, in dB; read by the editor. */
    std::atomic<float> gainReductionDb { 0.0f };

private:
    bool envelopesHeld = false;
};

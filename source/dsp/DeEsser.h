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

    /** Designs the side-chain high-pass (the block's and the key's) for freq, keeping the
        filters' state. */
    void updateFilter();

    void process (juce::dsp::AudioBlock<float>& block);

    /** True when disabled, or when the side-chain filters' states are below
        dsp_common::settledLevel and the last block processed left the envelopes where they
        were (the fixed point of their release under silence). */
    bool hasSettled() const noexcept;

    /** Clears the side-chain filters' states, which hasSettled() found decayed; when disabled,
        the states stay as they were left. */
    void clearSettledState() noexcept;

    double sampleRate = 44100.0;
    bool enabled = true;
    float freq = 6000.0f;
    float threshold = -24.0f;
    float range = 12.0f;

    /** The detector hears the high band of `key` instead of the block's own; the block's
        high band is still the one turned down. */
    bool externalKey = false;
    /** The key for the next block: as many channels and samples as the block, or empty (or
        short) where nothing is connected, which the detector hears as silence. */
    juce::dsp::AudioBlock<const float> key;

    /** The side-chain high-pass, one state per channel, all with the same coefficients. */
    StateVariableFilter filters;
    /** The same high-pass for the key. */
    StateVariableFilter keyFilters;
    std::vector<float> envelopeDb;

    /** Largest reduction of the last processed block, in dB; read by the editor. */
    std::atomic<float> gainReductionDb { 0.0f };

private:
    bool envelopesHeld = false;
    bool keyHeard = false;
};

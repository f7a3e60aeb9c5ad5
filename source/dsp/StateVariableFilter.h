#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

/** A second-order filter in the trapezoidal state-variable form, one state per channel.

    Each design is the bilinear transform, pre-warped at the design frequency, of the same
    analogue prototype as the matching cookbook or Butterworth biquad, so the static
    responses are those biquads' responses. Unlike the direct forms, the structure stays
    bounded when its coefficients jump from sample to sample under fast automation. */
class StateVariableFilter
{
public:
    struct Coefficients
    {
        float a1 = 1.0f, a2 = 0.0f, a3 = 0.0f; // from the pre-warped frequency g and damping k
        float m0 = 1.0f, m1 = 0.0f, m2 = 0.0f; // output mix of input, band-pass and low-pass
    };

    static Coefficients highPass (float frequency, float sampleRate) noexcept;
    static Coefficients lowPass (float frequency, float sampleRate) noexcept;
    static Coefficients allPass (float frequency, float sampleRate) noexcept;
    static Coefficients peak (float frequency, float q, float gainDb, float sampleRate) noexcept;
    static Coefficients lowShelf (float frequency, float q, float gainDb, float sampleRate) noexcept;
    static Coefficients highShelf (float frequency, float q, float gainDb, float sampleRate) noexcept;

    /** Sizes the per-channel state and clears it. */
    void prepare (int numChannels);
    void reset() noexcept;
    int getNumChannels() const noexcept { return (int) state.size(); }

    float processSample (int channel, float x) noexcept
    {
        auto& [ic1, ic2] = state[(size_t) channel];
        const auto& c = coefficients;
        const auto v3 = x - ic2;
        const auto v1 = c.a1 * ic1 + c.a2 * v3;
        const auto v2 = ic2 + c.a2 * ic1 + c.a3 * v3;
        ic1 = 2.0f * v1 - ic1;
        ic2 = 2.0f * v2 - ic2;
        return c.m0 * x + c.m1 * v1 + c.m2 * v2;
    }

    /** Filters the block in place, on as many channels as both it and the filter have. */
    void process (juce::dsp::AudioBlock<float>& block) noexcept;

    Coefficients coefficients;

private:
    std::vector<std::array<float, 2>> state;
};

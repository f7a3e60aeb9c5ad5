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
        float g = 0.0f, a1 = 1.0f, a2 = 0.0f;  // pre-warped frequency g, and from it and the damping k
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

    /** Filters n samples of one channel from input to output (which may be the same). */
    void processChannel (int channel, const float* input, float* output, size_t n) noexcept;

    /** Runs a block through filters in series, sample by sample, so that the stages'
        recursions overlap; the result equals processing the block by each in turn. All the
        filters must have the same number of channels. */
    static void processInSeries (StateVariableFilter* const* filters, int numFilters,
                                 juce::dsp::AudioBlock<float>& block) noexcept;

    static constexpr int maxFiltersInSeries = 8;

    Coefficients coefficients;

private:
    /** One sample through the trapezoidal integrators' states ic1 and ic2. */
    static float tick (const Coefficients& c, float& ic1, float& ic2, float x) noexcept
    {
        const auto v1 = c.a1 * ic1 + c.a2 * (x - ic2); // band-pass
        const auto v2 = ic2 + c.g * v1;                // low-pass
        ic1 = 2.0f * v1 - ic1;
        ic2 = 2.0f * v2 - ic2;
        return c.m0 * x + c.m1 * v1 + c.m2 * v2;
    }

    std::vector<std::array<float, 2>> state;
};

#pragma once

#include "VectorMath.h"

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

        /** The magnitude in dB of the structure's response at a frequency below half the
            sample rate: its analogue prototype at the pre-warped frequency. */
        double magnitudeDb (double frequency, double sampleRate) const noexcept;
    };

    static Coefficients highPass (float frequency, float sampleRate) noexcept;
    static Coefficients lowPass (float frequency, float sampleRate) noexcept;
    static Coefficients allPass (float frequency, float sampleRate) noexcept;
    static Coefficients peak (float frequency, float q, float gainDb, float sampleRate) noexcept;
    static Coefficients lowShelf (float frequency, float q, float gainDb, float sampleRate) noexcept;
    static Coefficients highShelf (float frequency, float q, float gainDb, float sampleRate) noexcept;

    /** The structure with the response of a stable digital biquad (a0 = 1): the bilinear
        transform maps every such biquad to an analogue prototype, which the structure runs. */
    static Coefficients fromBiquad (double b0, double b1, double b2, double a1, double a2) noexcept;

    /** Sizes the per-channel state and clears it. */
    void prepare (int numChannels);
    void reset() noexcept;
    int getNumChannels() const noexcept { return (int) ic1State.size(); }

    /** The largest magnitude among the channels' integrator states. */
    float largestState() const noexcept;

    /** Runs a block through filters in series; the result equals processing the block by
        each in turn. All the filters must have the same number of channels. */
    static void processInSeries (StateVariableFilter* const* filters, int numFilters,
                                 juce::dsp::AudioBlock<float>& block) noexcept;

    /** Runs n frames of the channels firstChannel .. firstChannel + lanes - 1 (lane c of a
        frame is channel firstChannel + c) through filters in series, sample by sample, so
        that the channels' and the stages' recursions overlap. */
    static void processFramesInSeries (StateVariableFilter* const* filters, int numFilters,
                                       size_t firstChannel, size_t lanes,
                                       vector_math::FrameChunk& frames, size_t n) noexcept;

    static constexpr int maxFiltersInSeries = 8;

    Coefficients coefficients;

private:
    /** The stage the kernels run: the per-sample factors and the states of lanes channels
        from firstChannel on. */
    kernels::FilterStage stageFor (std::size_t firstChannel, std::size_t lanes) const noexcept;

    std::vector<float> ic1State, ic2State;
};

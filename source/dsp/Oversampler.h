#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <xmmintrin.h>

#include <complex>
#include <vector>

namespace halfband
{
/** The coefficients of the elliptic half-band low-pass built from two chains of first-order
    all-pass sections in z^-2, H(z) = (A0(z^2) + z^-1 A1(z^2)) / 2, with `sections` sections in
    all, whose transition runs from (1/4 - transitionWidth/2) to (1/4 + transitionWidth/2) of
    its sample rate; ascending, the even ones A0's and the odd ones A1's. */
std::vector<double> design (int sections, double transitionWidth);

/** H at w radians per sample of the filter's rate. */
std::complex<double> response (const std::vector<double>& coefficients, double w) noexcept;
} // namespace halfband

/** A half-band low-pass for changing the rate by two, each chain at the lower rate: up, the
    chains give the even and the odd samples; down, the sum of the chains over the even and
    the odd samples. The passband is flat (the chains are power complementary), the phase
    minimum: the delay is short, and grows towards the band's edge. Channels run in pairs,
    each channel's two chains side by side in the lanes of one vector. */
template <int sectionsPerChain>
class HalfbandFilter
{
public:
    explicit HalfbandFilter (double transitionWidth);

    void prepare (size_t channels);
    void reset() noexcept;

    /** n samples of one or two channels (second may be null) in, 2n each out. */
    void upsample (size_t pair, const float* first, const float* second, float* firstOut, float* secondOut, size_t n) noexcept;

    /** 2n samples of one or two channels (second may be null) in, n each out. */
    void downsample (size_t pair, const float* first, const float* second, float* firstOut, float* secondOut, size_t n) noexcept;

    std::complex<double> response (double w) const noexcept { return halfband::response (designed, w); }

    /** The largest magnitude in the states of every channel, both directions. */
    float largestState() const noexcept;

private:
    /** The previous input and output of each section, in the lanes [first even, first odd,
        second even, second odd]. */
    struct alignas (16) Chains
    {
        __m128 previousInput[sectionsPerChain];
        __m128 previousOutput[sectionsPerChain];
        __m128 run (const __m128* a, __m128 x) noexcept;
    };

    struct alignas (16) PairState
    {
        Chains up, down;
        __m128 previousDown; // the last outputs down, whose odd lanes pair with the next even ones
    };

    std::vector<double> designed;
    __m128 coefficients[sectionsPerChain];
    std::vector<PairState> states;
};

/** Four times the sample rate and back through two half-band stages: the first with a steep
    transition from 20 kHz to 24.1 kHz at 44.1 kHz (and proportionally at other rates), the
    second with a wide one, as the images above the first stage's band are gone. Both reject
    over 100 dB. Up and back down, the signal below the first transition passes flat, delayed by
    about five samples at low frequencies. */
class Oversampler
{
public:
    static constexpr int factor = 4;

    void prepare (size_t channels, size_t largestBlock);
    void reset() noexcept;

    /** The block's samples at four times the rate, in the oversampler's own buffer. */
    juce::dsp::AudioBlock<float> upsample (const juce::dsp::AudioBlock<float>& block) noexcept;

    /** Brings the oversampled block (from upsample, of the same length) down into block. */
    void downsample (const juce::dsp::AudioBlock<float>& oversampled, juce::dsp::AudioBlock<float>& block) noexcept;

    /** The group delay, up and down, at a frequency given as a share of the base rate, in
        samples of the base rate. */
    double delayAt (double frequencyShare) const noexcept;

    /** True when every filter state lies below dsp_common::settledLevel. */
    bool hasSettled() const noexcept;

    size_t largestBlock() const noexcept { return blockLimit; }

private:
    /** The linear part of the way up and down, at w radians per sample of the base rate. */
    std::complex<double> response (double w) const noexcept;

    HalfbandFilter<4> first { 0.0465 };
    HalfbandFilter<2> second { 0.27 };
    juce::AudioBuffer<float> doubled, quadrupled;
    size_t blockLimit = 0;
};

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <complex>
#include <vector>

/** A half-band low-pass for changing the rate by two: two chains of first-order all-pass
    sections in z^-2, H(z) = (A0(z^2) + z^-1 A1(z^2)) / 2, with elliptic coefficients. Each
    chain runs at the lower rate; up, the chains give the even and the odd samples, down,
    the sum of the chains over the even and the odd samples. The passband is flat (the two
    chains are power complementary), the phase minimum: the delay is short, and grows
    towards the band's edge. */
class HalfbandFilter
{
public:
    /** The coefficients of the elliptic half-band low-pass with the given number of sections,
        whose transition runs from (1/4 - transitionWidth/2) to (1/4 + transitionWidth/2) of
        its sample rate; ascending, alternating between the chains. */
    static std::vector<double> design (int sections, double transitionWidth);

    HalfbandFilter (int sections, double transitionWidth);

    void prepare (size_t channels);
    void reset() noexcept;

    /** n samples of one channel in, 2n out. */
    void upsample (size_t channel, const float* input, float* output, size_t n) noexcept;

    /** 2n samples of one channel in, n out. */
    void downsample (size_t channel, const float* input, float* output, size_t n) noexcept;

    /** H at w radians per sample of the higher rate. */
    std::complex<double> response (double w) const noexcept;

    /** The largest magnitude in the states of every channel, both directions. */
    float largestState() const noexcept;

    const std::vector<double>& coefficients() const noexcept { return designed; }

private:
    /** One chain's sections for one channel: the previous input and output of each. */
    struct Chain
    {
        float run (const float* a, size_t sections, float x) noexcept;
        std::array<float, 8> previousInput {}, previousOutput {};
    };

    struct ChannelState
    {
        Chain upEven, upOdd, downEven, downOdd;
        float delayedOdd = 0.0f; // the odd chain's last output, which pairs with the next even one
    };

    std::vector<double> designed;
    std::array<float, 8> evenCoefficients {}, oddCoefficients {};
    size_t evenSections = 0, oddSections = 0;
    std::vector<ChannelState> states;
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

    HalfbandFilter first { 8, 0.0465 }, second { 3, 0.27 };
    juce::AudioBuffer<float> doubled, quadrupled;
    size_t blockLimit = 0;
};

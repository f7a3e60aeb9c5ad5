#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>

/** Arithmetic shared by the processing modules, all in single precision. */
namespace dsp_common
{
constexpr float trimRampSeconds = 0.02f;

/** Highest design frequency as a share of the sample rate. It keeps bilinear designs
    below half the sample rate, and lies above every frequency limit at 44.1 kHz and up. */
constexpr float highestFrequencyShare = 0.499f;

/** Biquad coefficients in the order b0, b1, b2, a0, a1, a2. */
using Biquad = std::array<float, 6>;

/** One-pole smoothing coefficient for a time constant: e^(-1 / (fs * seconds)). */
inline float smoothingCoefficient (float seconds, float sampleRate) noexcept
{
    return std::exp (-1.0f / (sampleRate * seconds));
}

/** Limits a frequency to a stage's range and below half the sample rate. */
inline float limitFrequency (float frequency, float lowest, float highest, float sampleRate) noexcept
{
    return std::min (std::clamp (frequency, lowest, highest), highestFrequencyShare * sampleRate);
}

/** Bilinear-transform Butterworth high-pass, 12 dB per octave. */
inline Biquad butterworthHighPass (float frequency, float sampleRate) noexcept
{
    constexpr float sqrt2 = 1.4142135f;
    const auto k = std::tan (juce::MathConstants<float>::pi * frequency / sampleRate);
    const auto c = 1.0f / (1.0f + sqrt2 * k + k * k);
    return { c, -2.0f * c, c, 1.0f, 2.0f * c * (k * k - 1.0f), c * (1.0f - sqrt2 * k + k * k) };
}
} // namespace dsp_common

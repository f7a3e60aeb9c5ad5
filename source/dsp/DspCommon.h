#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

/** Arithmetic shared by the processing modules, all in single precision. */
namespace dsp_common
{
/** The trims' ramp. A double: the framework counts floor(seconds * rate) steps, and the float
    nearest 0.02 lies just below it, which would lose a step (959 instead of 960 at 48 kHz). */
constexpr double trimRampSeconds = 0.02;

/** Highest design frequency as a share of the sample rate. It keeps bilinear designs
    below half the sample rate, and lies above every frequency limit at 44.1 kHz and up. */
constexpr float highestFrequencyShare = 0.499f;

/** A filter state or delay-line sample below this (-180 dBFS) counts as decayed: what it
    adds to the output lies far below the float rounding of any audible signal. */
constexpr float settledLevel = 1.0e-9f;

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

/** Copies n samples of a key's channel from sample start on into destination; what the key
    does not cover (a channel or samples it lacks) is silence. */
inline void copyKey (const juce::dsp::AudioBlock<const float>& key, size_t channel, size_t start, size_t n,
                     float* destination) noexcept
{
    const auto covered = channel < key.getNumChannels() && start < key.getNumSamples()
                             ? std::min (n, key.getNumSamples() - start)
                             : (size_t) 0;
    if (covered > 0)
        std::copy (key.getChannelPointer (channel) + start, key.getChannelPointer (channel) + start + covered, destination);
    std::fill (destination + covered, destination + n, 0.0f);
}

} // namespace dsp_common

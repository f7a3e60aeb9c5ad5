#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>

namespace signals
{
inline juce::dsp::ProcessSpec spec (double sampleRate, int channels, int blockSize = 512)
{
    return { sampleRate, (juce::uint32) blockSize, (juce::uint32) channels };
}

/** A buffer holding the same sine on every channel: amplitude * sin(2 pi f n / fs). */
inline juce::AudioBuffer<float> sine (int channels, int numSamples, double frequency, double sampleRate,
                                      float amplitude = 1.0f)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    for (int n = 0; n < numSamples; ++n)
    {
        const auto value = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * n / sampleRate);
        for (int ch = 0; ch < channels; ++ch)
            buffer.setSample (ch, n, value);
    }
    return buffer;
}

inline juce::AudioBuffer<float> constant (int channels, int numSamples, float value)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, numSamples);
    return buffer;
}

/** Independent uniform noise in [-amplitude, amplitude] on every channel. */
inline juce::AudioBuffer<float> noise (int channels, int numSamples, unsigned seed, float amplitude = 1.0f)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    juce::AudioBuffer<float> buffer (channels, numSamples);
    for (int ch = 0; ch < channels; ++ch)
        for (int n = 0; n < numSamples; ++n)
            buffer.setSample (ch, n, dist (random));
    return buffer;
}

inline bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}
/** Runs a module over a buffer in consecutive blocks of blockSize samples. */
template <typename Module>
void processInBlocks (Module& module, juce::AudioBuffer<float>& buffer, int blockSize)
{
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const auto length = std::min (blockSize, buffer.getNumSamples() - start);
        juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) buffer.getNumChannels(),
                                            (size_t) start, (size_t) length);
        module.process (block);
    }
}

/** Whether a module gives the same output when an update runs halfway through a signal as
    when it runs without one: proof that the update keeps the running state. */
template <typename Module, typename Update>
bool updateKeepsState (Module& continuous, Module& updated, Update update)
{
    auto a = noise (1, 2048, 8);
    auto b = a;
    processInBlocks (continuous, a, 2048);

    juce::dsp::AudioBlock<float> whole (b);
    auto first = whole.getSubBlock (0, 1024);
    auto second = whole.getSubBlock (1024, 1024);
    updated.process (first);
    update (updated);
    updated.process (second);
    return identical (a, b);
}

/** Runs a module on a block without samples. */
template <typename Module>
void processEmptyBlock (Module& module, int channels = 1)
{
    juce::AudioBuffer<float> empty (channels, 0);
    juce::dsp::AudioBlock<float> block (empty);
    module.process (block);
}

/** Least-squares fit of a*sin + b*cos at a known frequency over samples [start, start + length):
    the response of a system to a unit sine as gain and phase (radians). */
inline std::complex<double> fitSine (const float* y, int start, int length, double frequency, double sampleRate)
{
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    for (int n = start; n < start + length; ++n)
    {
        const auto w = juce::MathConstants<double>::twoPi * frequency * n / sampleRate;
        const auto s = std::sin (w), c = std::cos (w);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        ys += y[n] * s;
        yc += y[n] * c;
    }
    const auto det = ss * cc - sc * sc;
    const auto a = (ys * cc - yc * sc) / det;
    const auto b = (yc * ss - ys * sc) / det;
    // a sin(w) + b cos(w) = |H| sin(w + phase)
    return std::polar (std::hypot (a, b), std::atan2 (b, a));
}

/** The largest distance of x from the mean of a and b, sample by sample (all of a's size). */
inline float largestDistanceFromMean (const juce::AudioBuffer<float>& x, const juce::AudioBuffer<float>& a,
                                      const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int n = 0; n < a.getNumSamples(); ++n)
            largest = std::max (largest, std::abs (x.getSample (ch, n) - 0.5f * (a.getSample (ch, n) + b.getSample (ch, n))));
    return largest;
}

inline double toDb (double gain) { return 20.0 * std::log10 (gain); }

inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int n = 0; n < buffer.getNumSamples(); ++n)
            if (! std::isfinite (buffer.getSample (ch, n)))
                return false;
    return true;
}

} // namespace signals

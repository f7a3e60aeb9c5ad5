#include "StateVariableFilter.h"

namespace
{
constexpr float sqrt2 = 1.4142135f;

using Coefficients = StateVariableFilter::Coefficients;

/** The core for pre-warped frequency g and damping k, with the given output mix. */
Coefficients make (float g, float k, float m0, float m1, float m2) noexcept
{
    const auto a1 = 1.0f / (1.0f + g * (g + k));
    const auto a2 = g * a1;
    return { a1, a2, g * a2, m0, m1, m2 };
}

float prewarp (float frequency, float sampleRate) noexcept
{
    return std::tan (juce::MathConstants<float>::pi * frequency / sampleRate);
}

/** The cookbook's A: the square root of the linear gain, which is 0 from -100 dB down. */
float amplitude (float gainDb) noexcept
{
    const auto g = gainDb > -100.0f ? std::pow (10.0f, gainDb / 20.0f) : 0.0f;
    return std::sqrt (std::max (g, 1.0e-15f));
}
} // namespace

Coefficients StateVariableFilter::highPass (float frequency, float sampleRate) noexcept
{
    return make (prewarp (frequency, sampleRate), sqrt2, 1.0f, -sqrt2, -1.0f);
}

Coefficients StateVariableFilter::lowPass (float frequency, float sampleRate) noexcept
{
    return make (prewarp (frequency, sampleRate), sqrt2, 0.0f, 0.0f, 1.0f);
}

Coefficients StateVariableFilter::allPass (float frequency, float sampleRate) noexcept
{
    return make (prewarp (frequency, sampleRate), sqrt2, 1.0f, -2.0f * sqrt2, 0.0f);
}

Coefficients StateVariableFilter::peak (float frequency, float q, float gainDb, float sampleRate) noexcept
{
    const auto a = amplitude (gainDb);
    const auto k = 1.0f / (q * a);
    return make (prewarp (frequency, sampleRate), k, 1.0f, k * (a * a - 1.0f), 0.0f);
}

Coefficients StateVariableFilter::lowShelf (float frequency, float q, float gainDb, float sampleRate) noexcept
{
    const auto a = amplitude (gainDb);
    const auto k = 1.0f / q;
    return make (prewarp (frequency, sampleRate) / std::sqrt (a), k, 1.0f, k * (a - 1.0f), a * a - 1.0f);
}

Coefficients StateVariableFilter::highShelf (float frequency, float q, float gainDb, float sampleRate) noexcept
{
    const auto a = amplitude (gainDb);
    const auto k = 1.0f / q;
    return make (prewarp (frequency, sampleRate) * std::sqrt (a), k, a * a, k * (1.0f - a) * a, 1.0f - a * a);
}

void StateVariableFilter::prepare (int numChannels)
{
    state.assign ((size_t) numChannels, { 0.0f, 0.0f });
}

void StateVariableFilter::reset() noexcept
{
    std::fill (state.begin(), state.end(), std::array<float, 2> { 0.0f, 0.0f });
}

void StateVariableFilter::process (juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto channels = std::min ((int) block.getNumChannels(), getNumChannels());
    const auto numSamples = block.getNumSamples();

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* samples = block.getChannelPointer ((size_t) ch);
        for (size_t i = 0; i < numSamples; ++i)
            samples[i] = processSample (ch, samples[i]);
    }
}

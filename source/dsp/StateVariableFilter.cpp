#include "StateVariableFilter.h"

namespace
{
constexpr float sqrt2 = 1.4142135f;

using Coefficients = StateVariableFilter::Coefficients;

/** The core for pre-warped frequency g and damping k, with the given output mix. */
Coefficients make (float g, float k, float m0, float m1, float m2) noexcept
{
    const auto a1 = 1.0f / (1.0f + g * (g + k));
    return { g, a1, g * a1, m0, m1, m2 };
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

void StateVariableFilter::processChannel (int channel, const float* input, float* output, size_t n) noexcept
{
    // The state lives in registers for the whole run, not in memory from sample to sample.
    auto [ic1, ic2] = state[(size_t) channel];
    for (size_t i = 0; i < n; ++i)
        output[i] = tick (coefficients, ic1, ic2, input[i]);
    state[(size_t) channel] = { ic1, ic2 };
}

void StateVariableFilter::processInSeries (StateVariableFilter* const* filters, int numFilters,
                                           juce::dsp::AudioBlock<float>& block) noexcept
{
    jassert (numFilters <= maxFiltersInSeries);
    if (numFilters <= 0)
        return;

    const auto channels = std::min ((int) block.getNumChannels(), filters[0]->getNumChannels());
    const auto numSamples = block.getNumSamples();

    Coefficients c[maxFiltersInSeries];
    for (int f = 0; f < numFilters; ++f)
        c[f] = filters[f]->coefficients;

    // Two channels at a time: their recursions are independent and overlap.
    for (int first = 0; first < channels; first += 2)
    {
        const auto pair = std::min (2, channels - first);
        float ic1[2][maxFiltersInSeries], ic2[2][maxFiltersInSeries];
        float* samples[2] {};

        for (int p = 0; p < pair; ++p)
        {
            samples[p] = block.getChannelPointer ((size_t) (first + p));
            for (int f = 0; f < numFilters; ++f)
            {
                ic1[p][f] = filters[f]->state[(size_t) (first + p)][0];
                ic2[p][f] = filters[f]->state[(size_t) (first + p)][1];
            }
        }

        if (pair == 2)
        {
            for (size_t i = 0; i < numSamples; ++i)
            {
                auto l = samples[0][i], r = samples[1][i];
                for (int f = 0; f < numFilters; ++f)
                {
                    l = tick (c[f], ic1[0][f], ic2[0][f], l);
                    r = tick (c[f], ic1[1][f], ic2[1][f], r);
                }
                samples[0][i] = l;
                samples[1][i] = r;
            }
        }
        else
        {
            for (size_t i = 0; i < numSamples; ++i)
            {
                auto x = samples[0][i];
                for (int f = 0; f < numFilters; ++f)
                    x = tick (c[f], ic1[0][f], ic2[0][f], x);
                samples[0][i] = x;
            }
        }

        for (int p = 0; p < pair; ++p)
            for (int f = 0; f < numFilters; ++f)
                filters[f]->state[(size_t) (first + p)] = { ic1[p][f], ic2[p][f] };
    }
}

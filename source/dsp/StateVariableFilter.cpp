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
    ic1State.assign ((size_t) numChannels, 0.0f);
    ic2State.assign ((size_t) numChannels, 0.0f);
}

void StateVariableFilter::reset() noexcept
{
    std::fill (ic1State.begin(), ic1State.end(), 0.0f);
    std::fill (ic2State.begin(), ic2State.end(), 0.0f);
}

float StateVariableFilter::largestState() const noexcept
{
    float largest = 0.0f;
    for (const auto* states : { &ic1State, &ic2State })
        for (const auto s : *states)
            largest = std::max (largest, std::abs (s));
    return largest;
}

StateVariableFilter::LaneCoefficients StateVariableFilter::laneCoefficients (const Coefficients& c) noexcept
{
    // y = m0 x + m1 v1 + m2 (ic2 + g v1) with v1 = fromState + a2 x.
    const auto bandMix = c.m1 + c.m2 * c.g;
    return { c.a1, c.a2, 2.0f * c.g, c.m0 + c.a2 * bandMix, bandMix, c.m2 };
}

void StateVariableFilter::processInSeries (StateVariableFilter* const* filters, int numFilters,
                                           juce::dsp::AudioBlock<float>& block) noexcept
{
    if (numFilters <= 0)
        return;

    const auto channels = std::min (block.getNumChannels(), (size_t) filters[0]->getNumChannels());
    vector_math::FrameChunk frames;

    vector_math::forEachChannelGroup (block, channels, [&] (size_t first, size_t lanes, float* const* group)
    {
        vector_math::forEachChunk (block.getNumSamples(), [&] (size_t start, size_t n, size_t)
        {
            vector_math::interleave (group, lanes, start, n, frames);
            processFramesInSeries (filters, numFilters, first, lanes, frames, n);
            vector_math::deinterleave (frames, group, lanes, start, n);
        });
    });
}

void StateVariableFilter::processFramesInSeries (StateVariableFilter* const* filters, int numFilters,
                                                 size_t firstChannel, size_t lanes,
                                                 vector_math::FrameChunk& frames, size_t n) noexcept
{
    using vector_math::Batch;
    jassert (numFilters <= maxFiltersInSeries);
    numFilters = std::min (numFilters, maxFiltersInSeries);

    LaneCoefficients c[maxFiltersInSeries];
    Batch ic1[maxFiltersInSeries], ic2[maxFiltersInSeries];

    for (int f = 0; f < numFilters; ++f)
    {
        c[f] = laneCoefficients (filters[f]->coefficients);
        ic1[f] = vector_math::loadLanes (filters[f]->ic1State.data() + firstChannel, lanes);
        ic2[f] = vector_math::loadLanes (filters[f]->ic2State.data() + firstChannel, lanes);
    }

    for (size_t i = 0; i < n; ++i)
    {
        auto x = frames.load (i);
        for (int f = 0; f < numFilters; ++f)
            x = tick (c[f], ic1[f], ic2[f], x);
        frames.store (i, x);
    }

    for (int f = 0; f < numFilters; ++f)
    {
        vector_math::storeLanes (ic1[f], filters[f]->ic1State.data() + firstChannel, lanes);
        vector_math::storeLanes (ic2[f], filters[f]->ic2State.data() + firstChannel, lanes);
    }
}

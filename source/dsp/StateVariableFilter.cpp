/*
 * Builds coefficients for a two-state filter whose output is the mix m0·x + m1·v1 + m2·v2. They
 * come either from cookbook-style parameters or from any biquad, and the filter's magnitude is
 * evaluated analytically. Each filter keeps two states per channel. processInSeries runs a chain
 * of filters over a block in channel groups and sample chunks. For each chunk, the states are
 * copied into lane-shaped kernel stages, the active kernel filters the interleaved frames through
 * every stage, and the updated states are copied back to the filters.
 */
#include "StateVariableFilter.h"

#include <complex>

namespace
{
// A damping k of √2 is a Q of 1/√2, the Butterworth value used by the high-pass, low-pass and
// all-pass designs.
constexpr float sqrt2 = 1.4142135f;

using Coefficients = StateVariableFilter::Coefficients;

/** The core for pre-warped frequency g and damping k, with the given output mix. */
Coefficients make (float g, float k, float m0, float m1, float m2) noexcept
{
    // From 1/a1 = 1 + g(g + k), magnitudeDb recovers k without storing it. The third field is a2 =
    // g·a1.
    const auto a1 = 1.0f / (1.0f + g * (g + k));
    return { g, a1, g * a1, m0, m1, m2 };
}

float prewarp (float frequency, float sampleRate) noexcept
{
    // For example, 1 kHz at 48 kHz gives tan(π/48) ≈ 0.0655.
    return std::tan (juce::MathConstants<float>::pi * frequency / sampleRate);
}

/** The cookbook's A: the square root of the linear gain, which is 0 from -100 dB down. */
float amplitude (float gainDb) noexcept
{
    // The linear gain is floored at 1e-15 before the square root, so A stays positive and 1/(q·A)
    // in peak stays finite. For example, +6 dB gives a gain of about 1.995 and A ≈ 1.413.
    const auto g = gainDb > -100.0f ? std::pow (10.0f, gainDb / 20.0f) : 0.0f;
    return std::sqrt (std::max (g, 1.0e-15f));
}
} // namespace

Coefficients StateVariableFilter::highPass (float frequency, float sampleRate) noexcept
{
    // x - k·v1 - v2 is the high-pass output of the structure.
    return make (prewarp (frequency, sampleRate), sqrt2, 1.0f, -sqrt2, -1.0f);
}

Coefficients StateVariableFilter::lowPass (float frequency, float sampleRate) noexcept
{
    return make (prewarp (frequency, sampleRate), sqrt2, 0.0f, 0.0f, 1.0f);
}

Coefficients StateVariableFilter::allPass (float frequency, float sampleRate) noexcept
{
    // x - 2k·v1 flips the sign of the band-pass part, which leaves the magnitude at 1 and only
    // turns the phase.
    return make (prewarp (frequency, sampleRate), sqrt2, 1.0f, -2.0f * sqrt2, 0.0f);
}

Coefficients StateVariableFilter::peak (float frequency, float q, float gainDb, float sampleRate) noexcept
{
    const auto a = amplitude (gainDb);
    const auto k = 1.0f / (q * a);
    // The damping narrows with the gain and m1 scales the band output by A² - 1, so the gain at
    // the centre frequency is A².
    return make (prewarp (frequency, sampleRate), k, 1.0f, k * (a * a - 1.0f), 0.0f);
}

Coefficients StateVariableFilter::lowShelf (float frequency, float q, float gainDb, float sampleRate) noexcept
{
    const auto a = amplitude (gainDb);
    const auto k = 1.0f / q;
    // Dividing g by √A moves the shelf's corners so that the midpoint of its transition stays at
    // the given frequency.
    return make (prewarp (frequency, sampleRate) / std::sqrt (a), k, 1.0f, k * (a - 1.0f), a * a - 1.0f);
}

Coefficients StateVariableFilter::highShelf (float frequency, float q, float gainDb, float sampleRate) noexcept
{
    const auto a = amplitude (gainDb);
    const auto k = 1.0f / q;
    return make (prewarp (frequency, sampleRate) * std::sqrt (a), k, a * a, k * (1.0f - a) * a, 1.0f - a * a);
}

Coefficients StateVariableFilter::fromBiquad (double b0, double b1, double b2, double a1, double a2) noexcept
{
    // With z^-1 = (1 - u) / (1 + u), the biquad becomes (N2 u^2 + N1 u + N0) / (D2 u^2 + D1 u + D0),
    // and u = g p, where p runs the structure's prototype p^2 + k p + 1.
    const auto d2 = 1.0 - a1 + a2, d1 = 2.0 * (1.0 - a2), d0 = 1.0 + a1 + a2;
    const auto n2 = b0 - b1 + b2, n1 = 2.0 * (b0 - b2), n0 = b0 + b1 + b2;
    // The square roots need d0 and d2, the denominator at z = 1 and at z = -1, to be positive, as
    // they are for a stable biquad.
    const auto g = std::sqrt (d0 / d2);
    const auto k = d1 / std::sqrt (d0 * d2);
    const auto m0 = n2 / d2;
    return make ((float) g, (float) k, (float) m0, (float) (n1 * g / d0 - m0 * k), (float) (n0 / d0 - m0));
}

double StateVariableFilter::Coefficients::magnitudeDb (double frequency, double sampleRate) const noexcept
{
    // The structure runs m0 + (m1 p + m2) / (p^2 + k p + 1) with p = j tan (pi f / fs) / g, and
    // a1 = 1 / (1 + g (g + k)) gives back its damping k.
    const auto gd = (double) g;
    // Recovers the damping from a1, as described in make: k = (1/a1 - 1)/g - g.
    const auto k = (1.0 / (double) a1 - 1.0) / gd - gd;
    const std::complex<double> p (0.0, std::tan (juce::MathConstants<double>::pi * frequency / sampleRate) / gd);
    const auto h = (double) m0 + ((double) m1 * p + (double) m2) / (p * p + k * p + 1.0);
    // The floor keeps log10 finite, which limits the result to -300 dB.
    return 20.0 * std::log10 (std::max (std::abs (h), 1.0e-15));
}

void StateVariableFilter::prepare (int numChannels)
{
    // assign both sizes the per-channel state and zeroes it.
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

kernels::FilterStage StateVariableFilter::stageFor (std::size_t firstChannel, std::size_t lanes) const noexcept
{
    kernels::FilterStage stage;
    vector_math::toLanes (ic1State.data() + firstChannel, lanes, stage.ic1);
    vector_math::toLanes (ic2State.data() + firstChannel, lanes, stage.ic2);

    // y = m0 x + m1 v1 + m2 (ic2 + g v1) with v1 = fromState + a2 x.
    const auto& c = coefficients;
    const auto bandMix = c.m1 + c.m2 * c.g;
    stage.a1 = c.a1;
    stage.a2 = c.a2;
    stage.twoG = 2.0f * c.g;
    // Substituting v1 folds the direct path into one factor: y = (m0 + a2·bandMix)·x +
    // bandMix·fromState + m2·ic2.
    stage.direct = c.m0 + c.a2 * bandMix;
    stage.bandMix = bandMix;
    stage.lowMix = c.m2;
    return stage;
}

void StateVariableFilter::processInSeries (StateVariableFilter* const* filters, int numFilters,
                                           juce::dsp::AudioBlock<float>& block) noexcept
{
    // Returning early also avoids reading filters[0] when the list is empty.
    if (numFilters <= 0)
        return;

    // The channel count comes from the first filter's state, so every filter in the list must have
    // been prepared for at least that many channels.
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
    jassert (numFilters <= maxFiltersInSeries);
    // The kernel stages live on the stack in a fixed-size array, so longer chains are cut to
    // maxFiltersInSeries.
    numFilters = std::min (numFilters, maxFiltersInSeries);

    kernels::FilterStage stages[maxFiltersInSeries];
    for (int f = 0; f < numFilters; ++f)
        stages[f] = filters[f]->stageFor (firstChannel, lanes);

    // The kernel advances the stages' ic1 and ic2 lanes in place as it filters the frames.
    kernels::active().filterFrames (stages, numFilters, frames.get(), n);

    for (int f = 0; f < numFilters; ++f)
    {
        // Writes the advanced states back into each filter's own channels, so the next chunk
        // continues where this one ended.
        std::copy (stages[f].ic1, stages[f].ic1 + lanes, filters[f]->ic1State.data() + firstChannel);
        std::copy (stages[f].ic2, stages[f].ic2 + lanes, filters[f]->ic2State.data() + firstChannel);
    }
}

#include "Oversampler.h"
#include "DspCommon.h"

#include <cmath>

std::vector<double> HalfbandFilter::design (int sections, double transitionWidth)
{
    // Valenzuela and Constantinides' design: the elliptic filter's selectivity k, its modular
    // constant q (from the series of the nome), and each pole from the theta functions' series.
    const auto pi = juce::MathConstants<double>::pi;
    const auto k = std::pow (std::tan ((1.0 - 2.0 * transitionWidth) * pi / 4.0), 2.0);
    const auto kComplement = std::sqrt (1.0 - k * k);
    const auto e = 0.5 * (1.0 - std::sqrt (kComplement)) / (1.0 + std::sqrt (kComplement));
    const auto q = e + 2.0 * std::pow (e, 5.0) + 15.0 * std::pow (e, 9.0) + 150.0 * std::pow (e, 13.0);
    const auto order = 2 * sections + 1;

    std::vector<double> coefficients;
    for (int c = 1; c <= sections; ++c)
    {
        double numerator = 0.0, denominator = 1.0;
        for (int m = 0; m < 20; ++m)
        {
            const auto sign = m % 2 == 0 ? 1.0 : -1.0;
            numerator += sign * std::pow (q, m * (m + 1.0)) * std::sin ((2 * m + 1) * c * pi / order);
            if (m > 0)
                denominator += 2.0 * sign * std::pow (q, (double) m * m) * std::cos (2 * m * c * pi / order);
        }
        const auto w = std::pow (2.0 * std::pow (q, 0.25) * numerator / denominator, 2.0);
        const auto x = std::sqrt ((1.0 - w * k) * (1.0 - w / k)) / (1.0 + w);
        coefficients.push_back ((1.0 - x) / (1.0 + x));
    }
    return coefficients;
}

HalfbandFilter::HalfbandFilter (int sections, double transitionWidth)
    : designed (design (sections, transitionWidth))
{
    jassert (designed.size() <= 2 * evenCoefficients.size());
    for (size_t i = 0; i < designed.size(); ++i)
    {
        if (i % 2 == 0)
            evenCoefficients[evenSections++] = (float) designed[i];
        else
            oddCoefficients[oddSections++] = (float) designed[i];
    }
}

void HalfbandFilter::prepare (size_t channels)
{
    states.assign (channels, {});
}

void HalfbandFilter::reset() noexcept
{
    std::fill (states.begin(), states.end(), ChannelState {});
}

float HalfbandFilter::Chain::run (const float* a, size_t sections, float x) noexcept
{
    for (size_t s = 0; s < sections; ++s)
    {
        const auto y = a[s] * (x - previousOutput[s]) + previousInput[s];
        previousInput[s] = x;
        previousOutput[s] = y;
        x = y;
    }
    return x;
}

void HalfbandFilter::upsample (size_t channel, const float* input, float* output, size_t n) noexcept
{
    auto& state = states[channel];
    for (size_t i = 0; i < n; ++i)
    {
        output[2 * i] = state.upEven.run (evenCoefficients.data(), evenSections, input[i]);
        output[2 * i + 1] = state.upOdd.run (oddCoefficients.data(), oddSections, input[i]);
    }
}

void HalfbandFilter::downsample (size_t channel, const float* input, float* output, size_t n) noexcept
{
    auto& state = states[channel];
    for (size_t i = 0; i < n; ++i)
    {
        const auto even = state.downEven.run (evenCoefficients.data(), evenSections, input[2 * i]);
        output[i] = 0.5f * (even + state.delayedOdd);
        state.delayedOdd = state.downOdd.run (oddCoefficients.data(), oddSections, input[2 * i + 1]);
    }
}

std::complex<double> HalfbandFilter::response (double w) const noexcept
{
    const auto z2 = std::polar (1.0, -2.0 * w); // z^-2
    std::complex<double> even = 1.0, odd = 1.0;
    for (size_t i = 0; i < designed.size(); ++i)
        (i % 2 == 0 ? even : odd) *= (designed[i] + z2) / (1.0 + designed[i] * z2);
    return 0.5 * (even + std::polar (1.0, -w) * odd);
}

float HalfbandFilter::largestState() const noexcept
{
    float largest = 0.0f;
    auto include = [&largest] (const Chain& chain)
    {
        for (const auto* values : { &chain.previousInput, &chain.previousOutput })
            for (const auto v : *values)
                largest = std::max (largest, std::abs (v));
    };
    for (const auto& s : states)
    {
        for (const auto* chain : { &s.upEven, &s.upOdd, &s.downEven, &s.downOdd })
            include (*chain);
        largest = std::max (largest, std::abs (s.delayedOdd));
    }
    return largest;
}

void Oversampler::prepare (size_t channels, size_t largestBlock)
{
    first.prepare (channels);
    second.prepare (channels);
    doubled.setSize ((int) channels, (int) (2 * largestBlock));
    quadrupled.setSize ((int) channels, (int) (4 * largestBlock));
    blockLimit = largestBlock;
}

void Oversampler::reset() noexcept
{
    first.reset();
    second.reset();
}

juce::dsp::AudioBlock<float> Oversampler::upsample (const juce::dsp::AudioBlock<float>& block) noexcept
{
    jassert (block.getNumSamples() <= blockLimit);
    const auto n = block.getNumSamples();
    const auto channels = std::min (block.getNumChannels(), (size_t) quadrupled.getNumChannels());
    for (size_t c = 0; c < channels; ++c)
    {
        first.upsample (c, block.getChannelPointer (c), doubled.getWritePointer ((int) c), n);
        second.upsample (c, doubled.getReadPointer ((int) c), quadrupled.getWritePointer ((int) c), 2 * n);
    }
    return juce::dsp::AudioBlock<float> (quadrupled).getSubsetChannelBlock (0, channels).getSubBlock (0, factor * n);
}

void Oversampler::downsample (const juce::dsp::AudioBlock<float>& oversampled, juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto n = block.getNumSamples();
    jassert (oversampled.getNumSamples() == factor * n);
    const auto channels = std::min (block.getNumChannels(), oversampled.getNumChannels());
    for (size_t c = 0; c < channels; ++c)
    {
        second.downsample (c, oversampled.getChannelPointer (c), doubled.getWritePointer ((int) c), 2 * n);
        first.downsample (c, doubled.getReadPointer ((int) c), block.getChannelPointer (c), n);
    }
}

std::complex<double> Oversampler::response (double w) const noexcept
{
    // Each stage filters once on the way up and once on the way down.
    const auto stages = first.response (w / 2.0) * second.response (w / 4.0);
    return stages * stages;
}

double Oversampler::delayAt (double frequencyShare) const noexcept
{
    const auto w = 2.0 * juce::MathConstants<double>::pi * frequencyShare;
    const auto dw = 1.0e-4 * std::max (w, 1.0e-3);
    return -(std::arg (response (w + dw) / response (w - dw))) / (2.0 * dw);
}

bool Oversampler::hasSettled() const noexcept
{
    return std::max (first.largestState(), second.largestState()) < dsp_common::settledLevel;
}

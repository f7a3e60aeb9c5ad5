/*
 * Designs elliptic half-band low-pass filters from two chains of first-order all-pass sections,
 * and runs them with SSE, two channels per vector, to raise the rate four times and bring it back
 * down. Oversampler::upsample passes each channel pair through the first stage into the doubled
 * buffer, then through the second stage into the quadrupled buffer; downsample takes the same path
 * backwards and reuses doubled as scratch. Each HalfbandFilter keeps separate up and down states
 * per channel pair, so prepare must size them and the buffers before any processing. Responses and
 * delays are computed in double precision from the designed coefficients, not from their float
 * copies.
 */
#include "Oversampler.h"
#include "DspCommon.h"

#include <cmath>

std::vector<double> halfband::design (int sections, double transitionWidth)
{
    // Valenzuela and Constantinides' design: the elliptic filter's selectivity k, its modular
    // constant q (from the series of the nome), and each pole from the theta functions' series.
    const auto pi = juce::MathConstants<double>::pi;
    // The selectivity comes from the transition width. For example, a width of 0.0465 gives (1 -
    // 0.093) π/4 ≈ 0.712 and k ≈ 0.75; a wider transition gives a smaller k.
    const auto k = std::pow (std::tan ((1.0 - 2.0 * transitionWidth) * pi / 4.0), 2.0);
    const auto kComplement = std::sqrt (1.0 - k * k);
    const auto e = 0.5 * (1.0 - std::sqrt (kComplement)) / (1.0 + std::sqrt (kComplement));
    // Only four terms of the series are kept; e is small, so the later terms fall off quickly.
    const auto q = e + 2.0 * std::pow (e, 5.0) + 15.0 * std::pow (e, 9.0) + 150.0 * std::pow (e, 13.0);
    // The filter order for `sections` all-pass sections; 8 sections give order 17, the denominator
    // of the angles below.
    const auto order = 2 * sections + 1;

    std::vector<double> coefficients;
    for (int c = 1; c <= sections; ++c)
    {
        double numerator = 0.0, denominator = 1.0;
        // Twenty terms of each theta series are summed; with q this small, the last ones no longer
        // change a double.
        for (int m = 0; m < 20; ++m)
        {
            const auto sign = m % 2 == 0 ? 1.0 : -1.0;
            numerator += sign * std::pow (q, m * (m + 1.0)) * std::sin ((2 * m + 1) * c * pi / order);
            if (m > 0)
                denominator += 2.0 * sign * std::pow (q, (double) m * m) * std::cos (2 * m * c * pi / order);
        }
        const auto w = std::pow (2.0 * std::pow (q, 0.25) * numerator / denominator, 2.0);
        const auto x = std::sqrt ((1.0 - w * k) * (1.0 - w / k)) / (1.0 + w);
        // The all-pass coefficient for pole c. The coefficients are produced in ascending order,
        // which is the even/odd split that response and the constructor rely on.
        coefficients.push_back ((1.0 - x) / (1.0 + x));
    }
    return coefficients;
}

std::complex<double> halfband::response (const std::vector<double>& coefficients, double w) noexcept
{
    // Each all-pass section is a function of z^-2, so one phasor serves every section.
    const auto z2 = std::polar (1.0, -2.0 * w); // z^-2
    std::complex<double> even = 1.0, odd = 1.0;
    for (size_t i = 0; i < coefficients.size(); ++i)
        (i % 2 == 0 ? even : odd) *= (coefficients[i] + z2) / (1.0 + coefficients[i] * z2);
    return 0.5 * (even + std::polar (1.0, -w) * odd);
}

template <int sectionsPerChain>
HalfbandFilter<sectionsPerChain>::HalfbandFilter (double transitionWidth)
    : designed (halfband::design (2 * sectionsPerChain, transitionWidth))
{
    for (int s = 0; s < sectionsPerChain; ++s)
    {
        // design is asked for 2 × sectionsPerChain coefficients, so each chain gets
        // sectionsPerChain of them, with index 2s for the even chain and 2s+1 for the odd chain.
        const auto even = (float) designed[(size_t) (2 * s)], odd = (float) designed[(size_t) (2 * s + 1)];
        // The lane order [even, odd, even, odd] matches the Chains layout, so one multiply applies
        // both chains of both channels.
        coefficients[s] = _mm_setr_ps (even, odd, even, odd);
    }
}

template <int sectionsPerChain>
void HalfbandFilter<sectionsPerChain>::prepare (size_t channels)
{
    // One state per channel pair, rounded up: 3 channels give 2 pairs, and the second pair carries
    // a single channel.
    states.resize ((channels + 1) / 2);
    reset();
}

template <int sectionsPerChain>
void HalfbandFilter<sectionsPerChain>::reset() noexcept
{
    for (auto& s : states)
        std::memset (&s, 0, sizeof (s));
}

template <int sectionsPerChain>
__m128 HalfbandFilter<sectionsPerChain>::Chains::run (const __m128* a, __m128 x) noexcept
{
    // y = a x + x[n-1] - a y[n-1]: the recursion through y[n-1] is one product and one
    // difference long, the rest waits on nothing of this section's own.
    for (int s = 0; s < sectionsPerChain; ++s)
    {
        const auto y = _mm_sub_ps (_mm_add_ps (_mm_mul_ps (a[s], x), previousInput[s]), _mm_mul_ps (a[s], previousOutput[s]));
        previousInput[s] = x;
        previousOutput[s] = y;
        x = y;
    }
    return x;
}

template <int sectionsPerChain>
void HalfbandFilter<sectionsPerChain>::upsample (size_t pair, const float* first, const float* second, float* firstOut,
                                                 float* secondOut, size_t n) noexcept
{
    // Without a second channel, the first runs in its lanes too, unheard.
    if (second == nullptr)
        second = first;
    auto& chains = states[pair].up;
    for (size_t i = 0; i < n; ++i)
    {
        // Each channel's sample into both of its chains, which give its next two samples.
        const auto x = _mm_unpacklo_ps (_mm_set1_ps (first[i]), _mm_set1_ps (second[i])); // f f s s
        // The shuffle lays the input out as [first, first, second, second], so that each channel
        // feeds both its even and its odd chain.
        const auto y = chains.run (coefficients, _mm_shuffle_ps (x, x, _MM_SHUFFLE (1, 1, 0, 0)));
        // Lanes 0 and 1 are the first channel's even and odd output samples, stored as consecutive
        // floats at 2i.
        _mm_storel_pi (reinterpret_cast<__m64*> (firstOut + 2 * i), y);
        if (secondOut != nullptr)
            _mm_storeh_pi (reinterpret_cast<__m64*> (secondOut + 2 * i), y);
    }
}

template <int sectionsPerChain>
void HalfbandFilter<sectionsPerChain>::downsample (size_t pair, const float* first, const float* second, float* firstOut,
                                                   float* secondOut, size_t n) noexcept
{
    if (second == nullptr)
        second = first;
    auto& state = states[pair];
    // previous holds the last step's chain outputs across calls, because each output needs the odd
    // chain's result from one input pair earlier.
    auto previous = state.previousDown;
    const auto half = _mm_set1_ps (0.5f);
    for (size_t i = 0; i < n; ++i)
    {
        // Each channel's even sample into its even chain, its odd one into its odd chain; the
        // output pairs this even chain's result with the odd chain's from the sample before.
        auto x = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (first + 2 * i));
        x = _mm_loadh_pi (x, reinterpret_cast<const __m64*> (second + 2 * i));
        const auto y = state.down.run (coefficients, x);
        // Takes lanes 1 and 3 of the previous outputs (the odd chains), so lane 0 pairs with the
        // first channel's even result and lane 2 with the second channel's.
        const auto delayedOdd = _mm_shuffle_ps (previous, previous, _MM_SHUFFLE (3, 3, 1, 1));
        // The 0.5 factor is the one in H = (A0 + z^-1 A1) / 2.
        const auto out = _mm_mul_ps (half, _mm_add_ps (y, delayedOdd));
        previous = y;
        firstOut[i] = _mm_cvtss_f32 (out);
        if (secondOut != nullptr)
            secondOut[i] = _mm_cvtss_f32 (_mm_movehl_ps (out, out));
    }
    state.previousDown = previous;
}

template <int sectionsPerChain>
float HalfbandFilter<sectionsPerChain>::largestState() const noexcept
{
    auto largest = _mm_setzero_ps();
    // Clearing the sign bit gives the absolute value of all four lanes at once.
    const auto magnitude = [] (__m128 v) { return _mm_andnot_ps (_mm_set1_ps (-0.0f), v); };
    for (const auto& s : states)
    {
        for (const auto* chains : { &s.up, &s.down })
            for (int i = 0; i < sectionsPerChain; ++i)
                largest = _mm_max_ps (largest, _mm_max_ps (magnitude (chains->previousInput[i]), magnitude (chains->previousOutput[i])));
        largest = _mm_max_ps (largest, magnitude (s.previousDown));
    }
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, largest);
    return std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
}

// The members are defined in this file, so only these explicit instantiations, the two sizes
// Oversampler uses, can be linked from other files.
template class HalfbandFilter<4>;
template class HalfbandFilter<2>;

void Oversampler::prepare (size_t channels, size_t largestBlock)
{
    first.prepare (channels);
    second.prepare (channels);
    // doubled holds the first stage's output on the way up and serves as scratch on the way down;
    // both buffers are sized for largestBlock at the prepared channel count.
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
    for (size_t c = 0; c < channels; c += 2)
    {
        // pair is false only for a last, odd channel, which then runs alone with null second
        // pointers.
        const auto pair = c + 1 < channels;
        auto* half1 = doubled.getWritePointer ((int) c);
        auto* half2 = pair ? doubled.getWritePointer ((int) c + 1) : nullptr;
        first.upsample (c / 2, block.getChannelPointer (c), pair ? block.getChannelPointer (c + 1) : nullptr, half1, half2, n);
        // The second stage takes the 2n samples that the first stage just wrote and produces 4n.
        second.upsample (c / 2, half1, half2, quadrupled.getWritePointer ((int) c),
                         pair ? quadrupled.getWritePointer ((int) c + 1) : nullptr, 2 * n);
    }
    // The returned block views the internal quadrupled buffer, so it stays valid only until the
    // next upsample call.
    return juce::dsp::AudioBlock<float> (quadrupled).getSubsetChannelBlock (0, channels).getSubBlock (0, factor * n);
}

void Oversampler::downsample (const juce::dsp::AudioBlock<float>& oversampled, juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto n = block.getNumSamples();
    jassert (oversampled.getNumSamples() == factor * n);
    const auto channels = std::min (block.getNumChannels(), oversampled.getNumChannels());
    for (size_t c = 0; c < channels; c += 2)
    {
        const auto pair = c + 1 < channels;
        auto* half1 = doubled.getWritePointer ((int) c);
        auto* half2 = pair ? doubled.getWritePointer ((int) c + 1) : nullptr;
        // The order is reversed from upsample: the second stage first brings 4n down to 2n in
        // doubled, then the first stage brings 2n down to n into block.
        second.downsample (c / 2, oversampled.getChannelPointer (c), pair ? oversampled.getChannelPointer (c + 1) : nullptr,
                           half1, half2, 2 * n);
        first.downsample (c / 2, half1, half2, block.getChannelPointer (c), pair ? block.getChannelPointer (c + 1) : nullptr, n);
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
    // The step is relative to w, with a floor near DC. At frequencyShare 0.1, w ≈ 0.628 and dw ≈
    // 6.3e-5; at 0, dw is 1e-7.
    const auto dw = 1.0e-4 * std::max (w, 1.0e-3);
    // A central difference of the phase gives the group delay -dφ/dw. Taking arg of the ratio,
    // rather than subtracting two args, avoids jumps where the phase wraps.
    return -(std::arg (response (w + dw) / response (w - dw))) / (2.0 * dw);
}

bool Oversampler::hasSettled() const noexcept
{
    return std::max (first.largestState(), second.largestState()) < dsp_common::settledLevel;
}

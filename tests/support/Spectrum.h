#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <complex>
#include <utility>
#include <vector>

/** Magnitude spectra in double precision, for measuring components far below the signal. */
namespace spectrum
{
/** In-place radix-2 FFT; the size must be a power of two. */
inline void transform (std::vector<std::complex<double>>& x)
{
    const auto n = x.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        auto bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (x[i], x[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1)
    {
        const auto step = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi / (double) length);
        for (size_t start = 0; start < n; start += length)
        {
            std::complex<double> w = 1.0;
            for (size_t k = 0; k < length / 2; ++k, w *= step)
            {
                const auto even = x[start + k], odd = w * x[start + k + length / 2];
                x[start + k] = even + odd;
                x[start + k + length / 2] = even - odd;
            }
        }
    }
}

/** |X| of n samples under a Kaiser window, bins 0 to n/2. With beta 30 the side lobes lie far
    below -150 dB, so a tone's leakage cannot hide a component 100 dB under it; the main lobe
    spans about ten bins either side. */
inline std::vector<double> magnitudes (const float* samples, size_t n)
{
    constexpr double beta = 30.0;
    std::vector<std::complex<double>> x (n);
    for (size_t i = 0; i < n; ++i)
    {
        const auto r = 2.0 * (double) i / (double) (n - 1) - 1.0;
        x[i] = samples[i] * std::cyl_bessel_i (0.0, beta * std::sqrt (1.0 - r * r)) / std::cyl_bessel_i (0.0, beta);
    }
    transform (x);
    std::vector<double> m (n / 2 + 1);
    for (size_t k = 0; k < m.size(); ++k)
        m[k] = std::abs (x[k]);
    return m;
}

/** The strongest component between 20 Hz and 20 kHz (or half the rate) that is no harmonic of
    f0, in dB against the peak at f0, and its frequency. Bins within 80 Hz of a harmonic below
    half the rate belong to it. */
inline std::pair<double, double> strongestInharmonicDb (const float* samples, size_t n, double f0, double sampleRate)
{
    const auto m = magnitudes (samples, n);
    const auto hz = sampleRate / (double) n;
    auto peakNear = [&] (double frequency)
    {
        double peak = 0.0;
        for (auto k = (size_t) ((frequency - 80.0) / hz); k <= (size_t) ((frequency + 80.0) / hz) && k < m.size(); ++k)
            peak = std::max (peak, m[k]);
        return peak;
    };
    const auto fundamental = peakNear (f0);

    double strongest = 0.0, at = 0.0;
    for (size_t k = 0; k < m.size(); ++k)
    {
        const auto f = (double) k * hz;
        const auto harmonic = std::round (f / f0) * f0;
        if (f < 20.0 || f > 20000.0 || (harmonic > 0.0 && std::abs (f - harmonic) <= 80.0))
            continue;
        if (m[k] > strongest)
        {
            strongest = m[k];
            at = f;
        }
    }
    return { 20.0 * std::log10 (std::max (strongest, 1.0e-300) / fundamental), at };
}
} // namespace spectrum

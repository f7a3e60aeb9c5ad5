#pragma once

#include <array>
#include <cmath>
#include <vector>

/** The points between samples that a true-peak measurement looks at: a Kaiser-windowed sinc of
    `taps` taps a phase upsamples `factor` times. Phase 0 is the samples themselves, so only the
    rows between them are kept. */
template <int taps>
struct PeakInterpolator
{
    /** kaiserBeta shapes the window: larger is flatter in the band and slower to fall above it. */
    PeakInterpolator (int upsampling, double kaiserBeta) : factor (upsampling)
    {
        // A lowpass at the original Nyquist frequency, centred on a sample.
        constexpr double pi = 3.14159265358979323846;
        const auto length = taps * factor + 1;
        const auto centre = (length - 1) / 2;
        const auto windowNorm = std::cyl_bessel_i (0.0, kaiserBeta);
        for (int phase = 1; phase < factor; ++phase)
        {
            std::array<float, taps> row {};
            for (int k = 0; k < taps; ++k)
            {
                const auto tap = phase + factor * k;
                const auto offset = (double) (tap - centre) / factor;
                const auto sinc = std::sin (pi * offset) / (pi * offset);
                const auto position = 2.0 * tap / (length - 1) - 1.0;
                row[(size_t) k] = (float) (sinc * std::cyl_bessel_i (0.0, kaiserBeta * std::sqrt (1.0 - position * position)) / windowNorm);
            }
            phases.push_back (row);

            float gain = 0.0f;
            for (const auto coefficient : row)
                gain += std::abs (coefficient);
            largestGain = std::max (largestGain, gain);
        }
    }

    /** The upsampling ITU-R BS.1770 asks of a true-peak meter: four times below 96 kHz, twice
        below 192 kHz. */
    static int factorFor (double sampleRate) { return sampleRate < 96000.0 ? 4 : sampleRate < 192000.0 ? 2 : 1; }

    static constexpr int tapsPerPhase = taps;
    /** The newest sample of a row's taps is this many samples after the sample that its point
        follows. */
    static constexpr int delay = taps / 2;

    int factor;
    /** One row per point between samples, newest sample first. */
    std::vector<std::array<float, taps>> phases;
    /** The largest sum of a row's magnitudes: no interpolated point exceeds its samples' peak
        by more. */
    float largestGain = 0.0f;
};

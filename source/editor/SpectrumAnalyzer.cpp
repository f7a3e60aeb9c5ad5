/*
 * Turns a stream of samples into smoothed levels for log-spaced bands. addSamples() writes into a
 * circular history of fftSize samples. update() windows that history oldest-first, runs a
 * magnitude FFT and, for each band, keeps the largest bin within half a band of its centre, in dB.
 * Shown levels rise quickly and fall at most 1 dB per update, resting at floorDb.
 */
#include "SpectrumAnalyzer.h"

namespace
{
// Each update closes 70% of the gap to a higher level: from -60 toward -30 the level moves to -39.
constexpr float riseFactor = 0.7f;
constexpr float fallDbPerFrame = 1.0f;

/** The ratio of one band's centre frequency to the next one's. */
const double bandRatio = std::pow (SpectrumAnalyzer::highestFrequency / SpectrumAnalyzer::lowestFrequency,
                                   1.0 / (SpectrumAnalyzer::numBands - 1));
} // namespace

// work holds twice fftSize floats, the room JUCE's frequency-only transform needs.
SpectrumAnalyzer::SpectrumAnalyzer()
    : window ((size_t) fftSize), history ((size_t) fftSize, 0.0f), work ((size_t) (2 * fftSize), 0.0f)
{
    juce::dsp::WindowingFunction<float>::fillWindowingTables (window.data(), (size_t) fftSize,
                                                              juce::dsp::WindowingFunction<float>::hann, false);
    reset();
}

double SpectrumAnalyzer::bandFrequency (int band) noexcept { return lowestFrequency * std::pow (bandRatio, band); }

void SpectrumAnalyzer::reset() noexcept
{
    std::fill (history.begin(), history.end(), 0.0f);
    shown.fill (floorDb);
}

void SpectrumAnalyzer::addSamples (const float* samples, int numSamples) noexcept
{
    // Only the last fftSize samples are kept, since older ones would be overwritten anyway.
    for (int i = std::max (0, numSamples - fftSize); i < numSamples; ++i)
    {
        history[(size_t) writeIndex] = samples[i];
        writeIndex = (writeIndex + 1) % fftSize;
    }
}

void SpectrumAnalyzer::update (double sampleRate) noexcept
{
    // The history from its oldest sample on, windowed.
    for (int i = 0; i < fftSize; ++i)
        work[(size_t) i] = history[(size_t) ((writeIndex + i) % fftSize)] * window[(size_t) i];
    fft.performFrequencyOnlyForwardTransform (work.data(), true);

    // A sine of amplitude 1 peaks at fftSize / 4 under a Hann window.
    const auto binWidth = sampleRate / fftSize;
    const auto scale = 4.0f / (float) fftSize;
    const auto lastBin = fftSize / 2;
    auto magnitudeAt = [&] (double bin)
    {
        // Clamping below to lastBin - 1 keeps below + 1 a valid bin.
        const auto below = std::clamp ((int) bin, 0, lastBin - 1);
        const auto fraction = (float) std::clamp (bin - below, 0.0, 1.0);
        return work[(size_t) below] + fraction * (work[(size_t) below + 1] - work[(size_t) below]);
    };

    // Band edges lie at centre / √ratio and centre · √ratio, geometrically halfway to the
    // neighbouring bands.
    const auto halfBand = std::sqrt (bandRatio);
    for (int band = 0; band < numBands; ++band)
    {
        const auto centre = bandFrequency (band);
        const auto first = (int) std::ceil (centre / halfBand / binWidth);
        const auto last = std::min ((int) std::floor (centre * halfBand / binWidth), lastBin);

        // A band narrower than a bin reads the spectrum between the bins about it.
        auto magnitude = first <= last ? 0.0f : magnitudeAt (centre / binWidth);
        for (int bin = first; bin <= last; ++bin)
            magnitude = std::max (magnitude, work[(size_t) bin]);

        const auto level = std::max (floorDb, juce::Decibels::gainToDecibels (magnitude * scale, floorDb));
        auto& value = shown[(size_t) band];
        value = level > value ? value + riseFactor * (level - value) : std::max (level, value - fallDbPerFrame);
    }
}

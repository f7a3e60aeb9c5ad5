#include "TruePeakMeter.h"

#include <cmath>

namespace
{
constexpr int history = TruePeakMeter::tapsPerPhase - 1;
/** Outputs computed together, so that the inner loops vectorise. */
constexpr int chunk = 16;
/** The Kaiser window's shape. At 48 kHz the interpolator is flat within 0.01 dB to 15 kHz, 0.9 dB
    down at 20 kHz, and more than 60 dB down from 32 kHz, the first image of a 16 kHz tone. */
constexpr double kaiserBeta = 6.0;

int oversamplingFor (double sampleRate)
{
    return sampleRate < 96000.0 ? 4 : sampleRate < 192000.0 ? 2 : 1;
}
} // namespace

TruePeakMeter::TruePeakMeter (int numChannels, double sampleRate)
    : factor (oversamplingFor (sampleRate)), extended ((size_t) numChannels, std::vector<float> ((size_t) history, 0.0f))
{
    // A lowpass at the original Nyquist frequency, 12 taps per phase plus the centre, centred on a
    // sample: phase 0 gives the samples themselves, so only the points between them are computed.
    const auto length = tapsPerPhase * factor + 1;
    const auto centre = (length - 1) / 2;
    const auto windowNorm = std::cyl_bessel_i (0.0, kaiserBeta);
    for (int phase = 1; phase < factor; ++phase)
    {
        std::array<float, tapsPerPhase> row {};
        for (int k = 0; k < tapsPerPhase; ++k)
        {
            const auto tap = phase + factor * k;
            const auto offset = (double) (tap - centre) / factor;
            const auto sinc = std::sin (juce::MathConstants<double>::pi * offset) / (juce::MathConstants<double>::pi * offset);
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

void TruePeakMeter::add (const juce::AudioBuffer<float>& buffer, int start, int numFrames)
{
    if (numFrames <= 0)
        return;

    for (size_t ch = 0; ch < extended.size(); ++ch)
    {
        auto& samples = extended[ch];
        const auto* block = buffer.getReadPointer ((int) ch, start);
        samples.resize ((size_t) history);
        samples.insert (samples.end(), block, block + numFrames);
        measure (samples, numFrames);
        // The block's end is the next block's history.
        std::copy (samples.end() - history, samples.end(), samples.begin());
    }
}

void TruePeakMeter::measure (std::vector<float>& samples, int numFrames)
{
    // A local peak: the member could alias the samples, which would keep it in memory.
    auto peak = largest;
    for (int i = 0; i < numFrames; ++i)
        peak = std::max (peak, std::abs (samples[(size_t) (history + i)]));

    // Whole chunks only read samples that exist; the last, partial one reads zeros past the end.
    const auto end = samples.size();
    samples.resize ((size_t) history + (size_t) ((numFrames + chunk - 1) / chunk * chunk), 0.0f);
    const float* const data = samples.data();

    for (int first = 0; first < numFrames; first += chunk)
    {
        // No point between these samples can exceed the nearest ones' peak times the
        // interpolator's largest gain (but for float rounding, a few parts in ten million):
        // chunks that cannot raise the peak are skipped.
        const float* const oldest = data + first;
        float nearby = 0.0f;
        for (int j = 0; j < history + chunk; ++j)
            nearby = std::max (nearby, std::abs (oldest[j]));
        if (nearby * largestGain <= peak)
            continue;

        const auto valid = std::min (chunk, numFrames - first);
        for (const auto& row : phases)
        {
            std::array<float, chunk> sum {};
            for (int k = 0; k < tapsPerPhase; ++k)
            {
                const auto coefficient = row[(size_t) k];
                const float* const newest = data + history + first - k;
                for (int j = 0; j < chunk; ++j)
                    sum[(size_t) j] += coefficient * newest[j];
            }
            for (int j = 0; j < valid; ++j)
                peak = std::max (peak, std::abs (sum[(size_t) j]));
        }
    }
    largest = peak;
    samples.resize (end);
}

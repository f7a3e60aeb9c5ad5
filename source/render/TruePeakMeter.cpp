#include "TruePeakMeter.h"

#include <cmath>

namespace
{
constexpr int taps = TruePeakMeter::tapsPerPhase, history = taps - 1;
/** Outputs computed together, so that the inner loops vectorise. */
constexpr int chunk = 16;
} // namespace

TruePeakMeter::TruePeakMeter (int numChannels, double sampleRate)
    : interpolator (PeakInterpolator<tapsPerPhase>::factorFor (sampleRate), kaiserBeta), extended ((size_t) numChannels, std::vector<float> ((size_t) history, 0.0f))
{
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
        if (nearby * interpolator.largestGain <= peak)
            continue;

        const auto valid = std::min (chunk, numFrames - first);
        for (const auto& row : interpolator.phases)
        {
            std::array<float, chunk> sum {};
            for (int k = 0; k < taps; ++k)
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

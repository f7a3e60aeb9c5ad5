#include "TruePeakLimiter.h"

#include <cmath>

TruePeakLimiter::TruePeakLimiter (int numChannels, double sampleRate, double ceilingDb)
    : channels (numChannels),
      ceiling (juce::Decibels::decibelsToGain ((float) (ceilingDb - marginDb), -1000.0f)),
      interpolator (2 * Interpolator::factorFor (sampleRate), 8.0),
      meterInterpolator (MeterInterpolator::factorFor (sampleRate), TruePeakMeter::kaiserBeta),
      lookAhead (std::max (1, (int) std::lround (lookAheadSeconds * sampleRate))),
      window (lookAhead + 1),
      releaseCoefficient (std::exp (-1.0 / (releaseSeconds * sampleRate))),
      historyLength (lookAhead + Interpolator::delay + Interpolator::tapsPerPhase + 1),
      minima (juce::nextPowerOfTwo (window)),
      firstAverage (lookAhead / 2 + 1),
      secondAverage (lookAhead - lookAhead / 2 + 1)
{
    history.assign ((size_t) channels, std::vector<float> ((size_t) (2 * historyLength), 0.0f));
}

double TruePeakLimiter::largestReductionDb() const
{
    return smallestGain < 1.0f ? -20.0 * std::log10 ((double) smallestGain) : 0.0;
}

float TruePeakLimiter::neededGain()
{
    // The sample the gain is for, and the points on either side of it: the interval after it
    // is interpolated now, the one before it was the last time. Each channel's history is
    // written twice over, so that its last samples lie in a row, the oldest first.
    constexpr int taps = Interpolator::tapsPerPhase;
    const auto oldest = (size_t) (position + historyLength - (taps - 1));

    float peak = 0.0f, nearby = 0.0f;
    for (const auto& samples : history)
    {
        const auto* window = samples.data() + oldest;
        peak = std::max (peak, std::abs (window[taps - 1 - Interpolator::delay]));
        const auto range = juce::FloatVectorOperations::findMinAndMax (window, taps);
        nearby = std::max ({ nearby, range.getEnd(), -range.getStart() });
    }

    // No point between these samples can exceed their peak times the interpolator's largest gain.
    float interpolated = 0.0f;
    if (nearby * std::max (interpolator.largestGain, meterInterpolator.largestGain) > ceiling)
        for (const auto& samples : history)
        {
            const auto* window = samples.data() + oldest;
            for (const auto& row : interpolator.phases)
            {
                float sum = 0.0f;
                for (int k = 0; k < taps; ++k)
                    sum += row[(size_t) k] * window[taps - 1 - k];
                interpolated = std::max (interpolated, std::abs (sum));
            }
            // The meter's own points for the same interval: its shorter taps end earlier.
            constexpr int meterTaps = MeterInterpolator::tapsPerPhase;
            const auto* meterWindow = window + (taps - meterTaps) / 2;
            for (const auto& row : meterInterpolator.phases)
            {
                float sum = 0.0f;
                for (int k = 0; k < meterTaps; ++k)
                    sum += row[(size_t) k] * meterWindow[meterTaps - 1 - k];
                interpolated = std::max (interpolated, std::abs (sum));
            }
        }

    peak = std::max ({ peak, interpolated, previousInterpolated });
    previousInterpolated = interpolated;
    return peak > ceiling ? ceiling / peak : 1.0f;
}

bool TruePeakLimiter::passesUnchanged (const juce::AudioBuffer<float>& buffer, int start, int frames) const
{
    // At rest: every gain in the window and both averages at 1, the last point under the
    // ceiling. Then a block whose samples (and the taps' history before it) cannot make any
    // point reach the ceiling gets a gain of exactly 1 at every frame.
    if (framesAtUnity <= lookAhead + 1 || previousInterpolated > ceiling)
        return false;
    float largest = 0.0f;
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto range = buffer.findMinMax (ch, start, frames);
        const auto* before = history[(size_t) ch].data() + position + historyLength - (Interpolator::tapsPerPhase - 2);
        const auto earlier = juce::FloatVectorOperations::findMinAndMax (before, Interpolator::tapsPerPhase - 1);
        largest = std::max ({ largest, range.getEnd(), -range.getStart(), earlier.getEnd(), -earlier.getStart() });
    }
    return largest * std::max (interpolator.largestGain, meterInterpolator.largestGain) <= ceiling;
}

void TruePeakLimiter::process (juce::AudioBuffer<float>& buffer, int start, int frames)
{
    const auto delayed = latency();
    if (passesUnchanged (buffer, start, frames))
    {
        // What the frame-by-frame way gives here, in fewer steps: the samples go through the
        // delay as they are, and the state stays at rest.
        for (int i = start; i < start + frames; ++i)
        {
            position = position + 1 == historyLength ? 0 : position + 1;
            const auto out = (size_t) (position + historyLength - delayed);
            for (int ch = 0; ch < channels; ++ch)
            {
                auto& samples = history[(size_t) ch];
                const auto sample = buffer.getSample (ch, i);
                samples[(size_t) position] = sample;
                samples[(size_t) (position + historyLength)] = sample;
                buffer.setSample (ch, i, samples[out]);
            }
        }
        frameIndex += frames;
        minima[0] = { frameIndex - 1, 1.0f };
        minimaHead = 0;
        minimaCount = 1;
        previousInterpolated = 0.0f;
        framesAtUnity += frames;
        return;
    }

    for (int i = start; i < start + frames; ++i, ++frameIndex)
    {
        position = position + 1 == historyLength ? 0 : position + 1;
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto sample = buffer.getSample (ch, i);
            history[(size_t) ch][(size_t) position] = sample;
            history[(size_t) ch][(size_t) (position + historyLength)] = sample;
        }

        // The smallest needed gain over the window: a queue of ascending minima, oldest first,
        // in a ring whose size is a power of two.
        const auto gain = neededGain();
        const auto mask = minima.size() - 1;
        while (minimaCount > 0 && minima[(minimaHead + minimaCount - 1) & mask].gain >= gain)
            --minimaCount;
        minima[(minimaHead + minimaCount) & mask] = { frameIndex, gain };
        ++minimaCount;
        if (minima[minimaHead].frame <= frameIndex - window)
        {
            minimaHead = (minimaHead + 1) & mask;
            --minimaCount;
        }
        const auto smallest = minima[minimaHead].gain;

        // Down at once, up slowly; then the averages.
        // The release is kept as the reduction below 1, in double: in float its last steps
        // would round back to where they started and the gain would stay a little under 1.
        // A reduction under a millionth (nine millionths of a dB) ends, at 1 exactly.
        reduction *= releaseCoefficient;
        if (reduction < 1.0e-6)
            reduction = 0.0;
        if ((double) smallest < 1.0 - reduction)
            reduction = 1.0 - (double) smallest;
        released = (float) (1.0 - reduction);
        framesAtUnity = released < 1.0f ? 0 : framesAtUnity + 1;
        // Once both averages hold only ones again, their sums are set to exactly that, so that
        // the rounding of the ramps they averaged cannot linger.
        if (framesAtUnity == lookAhead + 2)
        {
            firstAverage.sum = (double) firstAverage.values.size();
            secondAverage.sum = (double) secondAverage.values.size();
        }
        const auto applied = std::min (secondAverage.next (firstAverage.next (released)), 1.0f);
        smallestGain = std::min (smallestGain, applied);

        const auto out = (size_t) (position + historyLength - delayed);
        for (int ch = 0; ch < channels; ++ch)
            buffer.setSample (ch, i, history[(size_t) ch][out] * applied);
    }
}

float TruePeakLimiter::MovingAverage::next (float value)
{
    sum += (double) value - (double) values[slot];
    values[slot] = value;
    slot = slot + 1 == values.size() ? 0 : slot + 1;
    return (float) (sum / (double) values.size());
}

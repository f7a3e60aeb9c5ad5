#pragma once

#include "PeakInterpolator.h"
#include "TruePeakMeter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** Keeps a signal's true peak under a ceiling: a look-ahead limiter whose detector reads the
    points between samples at twice a true-peak meter's upsampling, through an interpolator
    flat to 20 kHz, and at the renderer's meter's points too, so that meters find no peak it
    missed; it aims a margin under the ceiling, for the meters that read the sharpest
    transients higher still. The gain that each sample needs is
    the smallest over the look-ahead before it (so every peak is already reduced when it comes),
    released slowly, then averaged twice over spans that add up to the look-ahead, which turns
    the steps into ramps of that length and still never lets the gain rise above what any
    sample under it needs. All
    channels take the same gain, so the image stays where it is. The output is late by
    latency() samples. */
class TruePeakLimiter
{
public:
    TruePeakLimiter (int numChannels, double sampleRate, double ceilingDb);

    /** Limits the frames in place; their output is that of latency() frames earlier. */
    void process (juce::AudioBuffer<float>& buffer, int start, int frames);

    int latency() const noexcept { return lookAhead + Interpolator::delay; }

    /** The largest gain reduction so far, in dB (0 or positive). */
    double largestReductionDb() const;

    static constexpr double lookAheadSeconds = 0.003, releaseSeconds = 0.15;
    /** ffmpeg's ebur128 filter reads noise bursts limited this way up to 0.11 dB above the
        limiter's own detector. */
    static constexpr double marginDb = 0.15;

private:
    /** 24 taps a phase: flat within 0.05 dB to 20 kHz at 48 kHz. */
    using Interpolator = PeakInterpolator<24>;
    /** The renderer's meter's, whose points are checked too, so that the figure told of the
        output keeps under the ceiling as well. */
    using MeterInterpolator = PeakInterpolator<TruePeakMeter::tapsPerPhase>;

    /** The gain the sample `Interpolator::delay` frames back needs, from the samples around it. */
    float neededGain();

    /** Whether the block would leave the limiter with nothing to do at any of its frames. */
    bool passesUnchanged (const juce::AudioBuffer<float>& buffer, int start, int frames) const;

    int channels;
    float ceiling;
    Interpolator interpolator;
    MeterInterpolator meterInterpolator;
    int lookAhead, window;
    double releaseCoefficient;

    /** Per channel, the last samples, newest at `position` and again `historyLength` later;
        long enough for the taps and the delay. */
    std::vector<std::vector<float>> history;
    int historyLength, position = 0;
    float previousInterpolated = 0.0f;

    /** The needed gains in the window that a later one has not undercut, oldest first. */
    struct Minimum
    {
        juce::int64 frame = 0;
        float gain = 1.0f;
    };
    std::vector<Minimum> minima;
    size_t minimaHead = 0, minimaCount = 0;
    juce::int64 frameIndex = 0;

    /** How far the released gain lies below 1, and that gain. */
    double reduction = 0.0;
    float released = 1.0f;
    /** The frames in a row whose released gain was 1. */
    juce::int64 framesAtUnity = 0;
    /** The mean of the last values given, kept as a running sum. */
    struct MovingAverage
    {
        explicit MovingAverage (int length) : values ((size_t) length, 1.0f), sum ((double) length) {}
        float next (float value);

        std::vector<float> values;
        size_t slot = 0;
        double sum;
    };
    /** Two averages one after the other, over the look-ahead in all: the gain moves in S-shaped
        ramps, whose narrower spectrum adds less to the peaks between samples than straight ones. */
    MovingAverage firstAverage, secondAverage;
    float smallestGain = 1.0f;
};

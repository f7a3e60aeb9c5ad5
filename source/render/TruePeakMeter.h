#pragma once

#include "PeakInterpolator.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** The true peak of a signal (ITU-R BS.1770): its largest magnitude between the samples too,
    found by upsampling with a Kaiser-windowed sinc of 12 taps a phase, four times below 96 kHz,
    twice below 192 kHz. At 48 kHz a sine reads within 0.1 dB of its amplitude up to 15 kHz and
    up to 0.35 dB low at 20 kHz (the points fall a quarter sample apart, and the interpolator
    falls off near the top of the band); it never reads below the sample peak. */
class TruePeakMeter
{
public:
    TruePeakMeter (int numChannels, double sampleRate);

    void add (const juce::AudioBuffer<float>& buffer, int start, int numFrames);

    static constexpr int tapsPerPhase = 12;
    static constexpr double kaiserBeta = 6.0;

    /** The largest magnitude over all channels, linear. */
    float peak() const { return largest; }

private:
    /** Interpolates the channel's samples, appended to its history, and keeps the largest. */
    void measure (std::vector<float>& extended, int numFrames);

    /** At 48 kHz flat within 0.01 dB to 15 kHz, 0.9 dB down at 20 kHz, and more than 60 dB down
        from 32 kHz, the first image of a 16 kHz tone. */
    PeakInterpolator<tapsPerPhase> interpolator;
    /** Per channel: the last samples before the block, then the block. */
    std::vector<std::vector<float>> extended;
    float largest = 0.0f;
};

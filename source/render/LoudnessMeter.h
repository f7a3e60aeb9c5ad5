#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "TruePeakMeter.h"

#include <ebur128.h>

/** The integrated loudness (EBU R 128, in LUFS) of a signal as libebur128 measures it, and its
    true peak (in dBTP). libebur128's own true peak costs more than the whole strip, so the
    vectorised TruePeakMeter measures it. */
class LoudnessMeter
{
public:
    /** With dualMono, a mono signal counts as it sounds from two speakers, as EBU R 128
        measures mono that is played in stereo (3 dB louder than one channel alone). */
    LoudnessMeter (int numChannels, double sampleRate, bool dualMono = false);
    ~LoudnessMeter();

    LoudnessMeter (const LoudnessMeter&) = delete;
    LoudnessMeter& operator= (const LoudnessMeter&) = delete;

    void add (const juce::AudioBuffer<float>& buffer, int start, int numFrames);

    /** Minus infinity for silence. */
    double integratedLufs() const;
    double truePeakDb() const;

private:
    ebur128_state* state = nullptr;
    int channels;
    std::vector<float> interleaved;
    TruePeakMeter truePeak;
};

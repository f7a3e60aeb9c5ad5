#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <ebur128.h>

/** The integrated loudness (EBU R 128, in LUFS) and the true peak (in dBTP) of a signal, as
    libebur128 measures them. */
class LoudnessMeter
{
public:
    LoudnessMeter (int numChannels, double sampleRate);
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
};

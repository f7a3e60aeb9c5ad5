#pragma once

#include "AudioFileWriter.h"

/** WAV files of 16- or 24-bit integer PCM, or of 32-bit floating point with the extended
    format chunk and the "fact" chunk that readers expect of floating-point data. */
class WavWriter : public AudioFileWriter
{
public:
    WavWriter (std::unique_ptr<juce::OutputStream> stream, double sampleRate, int channels, int bits, juce::int64 expectedFrames);

    /** Whether a file of this many frames fits in a WAV's 32-bit lengths. */
    static bool fits (juce::int64 frames, int channels, int bits);

    bool writeIntegers (const int* const* channels, int frames) override;
    bool writeFloats (const juce::AudioBuffer<float>& block, int start, int frames) override;
    bool finish() override;

private:
    bool writeHeader (juce::int64 frames);
    bool writeBytes (size_t count);

    std::unique_ptr<juce::OutputStream> output;
    double rate;
    int numChannels, bits;
    juce::int64 written = 0, headerFrames;
    bool ok;
    juce::HeapBlock<char> bytes;
    size_t bytesAllocated = 0;
};

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <memory>

/** Writes a WAV or FLAC file into a stream, block by block. */
class AudioFileWriter
{
public:
    virtual ~AudioFileWriter() = default;

    /** A writer of `format` ("wav" or "flac") at `bits` (16 or 24; 32 is floating-point WAV).
        The frames to come are told first, so that a stream that cannot go back (a pipe) gets
        a header with the right lengths; gives nullptr and says why not in whyNot. */
    static std::unique_ptr<AudioFileWriter> create (const juce::String& format, std::unique_ptr<juce::OutputStream> stream,
                                                    double sampleRate, int channels, int bits, juce::int64 expectedFrames,
                                                    juce::String& whyNot);

    /** Integer samples with their steps in the top bits of 32, one array a channel. */
    virtual bool writeIntegers (const int* const* channels, int frames) = 0;
    /** Floating-point samples, for a 32-bit WAV. */
    virtual bool writeFloats (const juce::AudioBuffer<float>& block, int start, int frames) = 0;
    /** Completes the file's headers and flushes it; false when anything failed. */
    virtual bool finish() = 0;
};

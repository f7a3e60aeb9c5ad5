/*
 * Declares the FLAC writer: an AudioFileWriter that takes blocks of integers, hands them to a
 * libFLAC stream encoder, and lets the encoder's callbacks write, seek and tell on the output
 * stream it owns.
 */
#pragma once

#include "AudioFileWriter.h"

#include <FLAC/stream_encoder.h>

#include <vector>

/** FLAC files of 16 or 24 bits through libFLAC, at its default compression, with the audio's
    MD5 signature in the header. */
class FlacWriter : public AudioFileWriter
{
public:
    FlacWriter (std::unique_ptr<juce::OutputStream> stream, double sampleRate, int channels, int bits, juce::int64 expectedFrames);
    ~FlacWriter() override;

    /** Whether the encoder started. */
    bool isReady() const noexcept { return ok; }

    /* Takes channels as 32-bit integers with the sample in the top `bits` bits. Refused once ok is
       false. */
    bool writeIntegers (const int* const* channels, int frames) override;
    /* Always fails, since only integer samples are taken. */
    bool writeFloats (const juce::AudioBuffer<float>& block, int start, int frames) override;
    bool finish() override;

private:
    static FLAC__StreamEncoderWriteStatus writeBytes (const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                                      uint32_t samples, uint32_t frame, void* self);
    static FLAC__StreamEncoderSeekStatus seekTo (const FLAC__StreamEncoder*, FLAC__uint64 offset, void* self);
    static FLAC__StreamEncoderTellStatus tellPosition (const FLAC__StreamEncoder*, FLAC__uint64* offset, void* self);

    std::unique_ptr<juce::OutputStream> output;
    FLAC__StreamEncoder* encoder;
    int numChannels, bits;
    /* ok goes false at the first failure and stays false. finished keeps the stream from being
       ended twice. */
    bool ok = false, finished = false;
    /* One buffer per channel, reused and resized to each block, plus the pointers to them that
       libFLAC takes. */
    std::vector<std::vector<FLAC__int32>> samples;
    std::vector<const FLAC__int32*> pointers;
};

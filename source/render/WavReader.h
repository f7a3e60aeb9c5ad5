#pragma once

#include "AudioFileReader.h"

/** RIFF and RF64 WAV files: integer PCM of 8 to 32 bits and 32- or 64-bit floating point, also
    in the extensible format. The header's audio length is checked against the bytes the file
    holds; a length of 0xFFFFFFFF, as programs writing into a pipe leave it, means "to the end". */
class WavReader : public AudioFileReader
{
public:
    /** The stream must start with "RIFF" or "RF64"; gives nullptr and why not otherwise. */
    static std::unique_ptr<WavReader> open (std::unique_ptr<juce::InputStream> stream, juce::String& whyNot);

    bool rewind() override;

private:
    explicit WavReader (std::unique_ptr<juce::InputStream> stream);
    bool readHeader (juce::String& whyNot);
    int readFrames (juce::AudioBuffer<float>& into, int frames) override;
    bool onlyZerosFrom (juce::int64 position, juce::int64 end);

    std::unique_ptr<juce::InputStream> input;
    juce::int64 dataStart = 0;
    /** The data chunk's bytes, -1 when it runs to the end of the stream. */
    juce::int64 dataBytes = -1;
    int bytesPerFrame = 0;
    juce::HeapBlock<char> bytes;
    size_t bytesAllocated = 0;
};

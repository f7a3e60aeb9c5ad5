/*
 * Builds a writer from a format name, checking the bit depth, the FLAC writer's readiness and
 * whether a WAV's expected length fits. Any name other than "flac" is written as WAV.
 */
#include "AudioFileWriter.h"
#include "FlacWriter.h"
#include "WavWriter.h"

std::unique_ptr<AudioFileWriter> AudioFileWriter::create (const juce::String& format, std::unique_ptr<juce::OutputStream> stream,
                                                          double sampleRate, int channels, int bits, juce::int64 expectedFrames,
                                                          juce::String& whyNot)
{
    if (format == "flac")
    {
        // FLAC takes only 16- and 24-bit integer samples here.
        if (bits != 16 && bits != 24)
        {
            whyNot = "cannot write " + juce::String (bits) + "-bit FLAC";
            return nullptr;
        }
        auto writer = std::make_unique<FlacWriter> (std::move (stream), sampleRate, channels, bits, expectedFrames);
        // The FLAC writer decides for itself whether it takes the rate; a writer that is not ready
        // is dropped, and the stream it owns with it.
        if (! writer->isReady())
        {
            whyNot = "cannot write FLAC at " + juce::String (sampleRate) + " Hz";
            return nullptr;
        }
        return writer;
    }
    if (bits != 16 && bits != 24 && bits != 32)
    {
        whyNot = "cannot write " + juce::String (bits) + "-bit WAV";
        return nullptr;
    }
    // Checked before anything is written, because the length goes into the header ahead of the
    // samples.
    if (! WavWriter::fits (expectedFrames, channels, bits))
    {
        whyNot = "too long for a WAV file (over 4 GiB); write FLAC instead";
        return nullptr;
    }
    return std::make_unique<WavWriter> (std::move (stream), sampleRate, channels, bits, expectedFrames);
}

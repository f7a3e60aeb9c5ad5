// Arbitrary bytes as an input file for the renderer: read through as it reads them. Nothing may
// crash, hang or read out of bounds; no more frames are given than the file claims, and a file
// that was read whole past its end is not called damaged.
#include "render/AudioFileReader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::String whyNot;
    auto reader = AudioFileReader::open (std::make_unique<juce::MemoryInputStream> (data, size, false), whyNot);
    if (reader == nullptr)
    {
        if (whyNot.isEmpty())
            std::abort();
        return 0;
    }
    if (reader->channels() < 1 || reader->sampleRate() <= 0.0)
        std::abort();
    if (reader->channels() > 8)
        return 0;

    if (reader->damage().isEmpty() && reader->claimedFrames() < 0)
        reader->measureLength();
    juce::AudioBuffer<float> block (reader->channels(), 512);
    juce::int64 given = 0;
    for (int pass = 0; pass < 2 && reader->damage().isEmpty(); ++pass)
    {
        if (! reader->rewind())
            std::abort();
        given = 0;
        for (int got; (got = reader->readNext (block, 512)) > 0;)
            given += got;
        if (reader->claimedFrames() >= 0 && given > reader->claimedFrames())
            std::abort();
        reader->checkEnd();
    }
    return 0;
}

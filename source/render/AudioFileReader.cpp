/*
 * Picks a format's reader from the first four bytes and keeps the bookkeeping every reader shares:
 * readNext wraps the subclass's readFrames, counts the frames read, and turns reading past or
 * short of the claimed length into a damage message. Once a damage is set, every later readNext
 * returns 0.
 */
#include "AudioFileReader.h"
#include "FlacReader.h"
#include "WavReader.h"

std::unique_ptr<AudioFileReader> AudioFileReader::open (std::unique_ptr<juce::InputStream> stream, juce::String& whyNot)
{
    char magic[4] {};
    const auto start = stream->getPosition();
    const auto got = stream->read (magic, 4);
    // The stream goes back to where it started, so the chosen reader parses its header from the
    // first byte.
    if (got != 4 || ! stream->setPosition (start))
    {
        // A count of 0 to 3 means the stream ended early; a negative one means the read failed.
        whyNot = got >= 0 && got < 4 ? "empty or too short to be audio" : "cannot be read";
        return nullptr;
    }
    if (std::memcmp (magic, "RIFF", 4) == 0 || std::memcmp (magic, "RF64", 4) == 0)
        return WavReader::open (std::move (stream), whyNot);
    // A file that starts with an ID3 tag also goes to the FLAC reader; only three bytes are
    // compared for it.
    if (std::memcmp (magic, "fLaC", 4) == 0 || std::memcmp (magic, "ID3", 3) == 0)
        return FlacReader::open (std::move (stream), whyNot);
    whyNot = "not a WAV or FLAC file this program can read";
    return nullptr;
}

int AudioFileReader::readNext (juce::AudioBuffer<float>& into, int frames)
{
    if (problem.isNotEmpty())
        return 0;
    auto got = readFrames (into, frames);
    // Frames beyond the claim are flagged and left out of the count; e.g. a claim of 1000 with 990
    // read and 20 more got gives 10.
    if (claimed >= 0 && read + got > claimed)
    {
        setDamage ("damaged: it holds more audio than its header claims");
        got = (int) std::max ((juce::int64) 0, claimed - read);
    }
    read += got;
    // A short read, with no other problem and a known claim, means the file ended early.
    if (got < frames && problem.isEmpty() && claimed >= 0 && read < claimed)
        setDamage ("cut short: it claims " + durationOf (claimed) + " of audio and holds " + durationOf (read));
    return got;
}

void AudioFileReader::measureLength()
{
    juce::AudioBuffer<float> scratch (numChannels, 4096);
    // While claimed is still -1 no length check fires; the loop stops at 0 frames or at a damage.
    while (readNext (scratch, 4096) > 0) {}
    if (problem.isEmpty())
    {
        // The frames counted become the claim that later reads are checked against.
        claimed = read;
        if (! rewind())
            setDamage ("cannot be read again from its start");
    }
}

bool AudioFileReader::checkEnd()
{
    juce::AudioBuffer<float> scratch (numChannels, 1);
    // One frame read past the claim makes readNext flag any surplus.
    if (problem.isEmpty())
        readNext (scratch, 1);
    return problem.isEmpty();
}

juce::String AudioFileReader::durationOf (juce::int64 frames) const
{
    const auto seconds = rate > 0.0 ? (double) frames / rate : 0.0;
    const auto minutes = (int) (seconds / 60.0);
    // The seconds carry three decimals and are padded to six characters; e.g. 62.35 s gives
    // 1:02.350.
    return juce::String (minutes) + ":" + juce::String (seconds - 60.0 * minutes, 3).paddedLeft ('0', 6);
}

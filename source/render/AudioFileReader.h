#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <memory>

/** An integer sample with its steps in the top bits of 32, as a float where full scale is 1:
    scaled by 2^-31, which gives the same floats as JUCE's readers. */
inline float fromLeftJustified (juce::int32 word) noexcept { return (float) word * (1.0f / 2147483648.0f); }

/** A WAV or FLAC file's audio, read from the start in order, as floating-point samples. A file
    that holds less audio than it claims, or whose audio fails its checks, is damaged: reading
    then stops at the damage, before any sample that is not in the file, and damage() says what
    is wrong. */
class AudioFileReader
{
public:
    virtual ~AudioFileReader() = default;

    /** Opens the stream's file, or gives nullptr and says why not in whyNot. A damage found in
        its headers already (a WAV cut short) is told by damage() at once. */
    static std::unique_ptr<AudioFileReader> open (std::unique_ptr<juce::InputStream> stream, juce::String& whyNot);

    int channels() const noexcept { return numChannels; }
    double sampleRate() const noexcept { return rate; }
    /** The samples' depth in the file, 8 to 32 (floating-point files: 32 or 64). */
    int bitsPerSample() const noexcept { return bits; }
    bool isFloatingPoint() const noexcept { return floatingPoint; }
    /** The frames the file claims to hold, -1 when it does not say (a stream through a pipe). */
    juce::int64 claimedFrames() const noexcept { return claimed; }
    juce::int64 framesRead() const noexcept { return read; }

    /** Reads up to `frames` frames into the start of `into` (which has this file's channels and
        room for them) and gives the number read: fewer only at the end of the audio or at a
        damage. */
    int readNext (juce::AudioBuffer<float>& into, int frames);

    /** For a file that does not say its length: reads it through to count its frames, then
        starts again. */
    void measureLength();

    /** After the claimed frames were read: whether the file ends there and its audio passes
        the checks made at its end; otherwise damage() says why. */
    bool checkEnd();

    /** Starts reading from the beginning again; false when the stream cannot go back. */
    virtual bool rewind() = 0;

    /** Empty while nothing is wrong; otherwise what is wrong, in words for the user. */
    const juce::String& damage() const noexcept { return problem; }

    /** "1:02.350" for a number of frames at this file's rate. */
    juce::String durationOf (juce::int64 frames) const;

protected:
    /** Reads the next frames into `into` from its start; gives the number read. */
    virtual int readFrames (juce::AudioBuffer<float>& into, int frames) = 0;
    void restart() noexcept { read = 0; }
    void setDamage (const juce::String& what) { if (problem.isEmpty()) problem = what; }

    int numChannels = 0, bits = 0;
    double rate = 0.0;
    bool floatingPoint = false;
    juce::int64 claimed = -1;

private:
    juce::int64 read = 0;
    juce::String problem;
};

/*
 * Writes interleaved little-endian WAV audio. The constructor writes a header sized for the
 * expected frames at once, and the write calls append blocks and count frames. finish pads odd
 * data to an even length and, if the count differs from the header's, seeks back and rewrites the
 * header. 32 bits are written as floats, other sizes as 16- or 24-bit integers. ok turns false at
 * the first failed write and stays so.
 */
#include "WavWriter.h"

namespace
{
constexpr int wavePcm = 1, waveFloat = 3;
}

WavWriter::WavWriter (std::unique_ptr<juce::OutputStream> stream, double sampleRate, int channels, int bitsPerSample,
                      juce::int64 expectedFrames)
    : output (std::move (stream)), rate (sampleRate), numChannels (channels), bits (bitsPerSample), headerFrames (expectedFrames)
{
    ok = writeHeader (expectedFrames);
}

// True when the data and a 64-byte header fit 32-bit RIFF sizes; stereo 24-bit, for example,
// allows 715827871 frames.
bool WavWriter::fits (juce::int64 frames, int channels, int bits)
{
    return frames * channels * (bits / 8) + 64 <= (juce::int64) 0xffffffffu;
}

bool WavWriter::writeHeader (juce::int64 frames)
{
    // 32 bits always means float here: its fmt chunk gains a zero extension size, followed by a
    // fact chunk holding the frame count.
    const auto isFloat = bits == 32;
    const auto blockAlign = numChannels * bits / 8;
    const auto dataBytes = (juce::uint32) (frames * blockAlign);
    const auto formatBytes = isFloat ? 18 : 16;
    const auto factBytes = isFloat ? 12 : 0;
    const auto padding = dataBytes & 1;

    juce::MemoryOutputStream header;
    header.write ("RIFF", 4);
    // The RIFF size counts from "WAVE" on: 16-bit stereo with 1000 frames gives 4 + 8 + 16 + 0 + 8
    // + 4000 = 4036.
    header.writeInt ((int) (juce::uint32) (4 + 8 + formatBytes + factBytes + 8 + (juce::int64) dataBytes + padding));
    header.write ("WAVEfmt ", 8);
    header.writeInt (formatBytes);
    header.writeShort ((short) (isFloat ? waveFloat : wavePcm));
    header.writeShort ((short) numChannels);
    header.writeInt ((int) rate);
    header.writeInt ((int) rate * blockAlign);
    header.writeShort ((short) blockAlign);
    header.writeShort ((short) bits);
    if (isFloat)
    {
        header.writeShort (0); // no further format fields
        header.write ("fact", 4);
        header.writeInt (4);
        header.writeInt ((int) frames);
    }
    header.write ("data", 4);
    header.writeInt ((int) dataBytes);
    return output->write (header.getData(), header.getDataSize());
}

bool WavWriter::writeBytes (size_t count)
{
    ok = ok && output->write (bytes.get(), count);
    return ok;
}

bool WavWriter::writeIntegers (const int* const* channels, int frames)
{
    const auto sampleBytes = bits / 8;
    const auto count = (size_t) frames * (size_t) (numChannels * sampleBytes);
    if (bytesAllocated < count)
        bytes.realloc (bytesAllocated = count);
    // The top bytes of each word, least significant first, interleaved.
    auto interleave = [&] (auto bytesPerSample)
    {
        auto* out = reinterpret_cast<unsigned char*> (bytes.get());
        for (int i = 0; i < frames; ++i)
            for (int ch = 0; ch < numChannels; ++ch)
            {
                // Samples come left-justified in 32 bits. The top 2 or 3 bytes are kept and the
                // lower bits dropped, so 0x12345678 written as 16 bits gives bytes 0x34, 0x12.
                const auto word = (juce::uint32) channels[ch][i];
                for (int b = 0; b < bytesPerSample; ++b)
                    *out++ = (unsigned char) (word >> (32 - 8 * (bytesPerSample - b)));
            }
    };
    // Any sample size other than 2 bytes goes out as 3.
    if (sampleBytes == 2)
        interleave (std::integral_constant<int, 2>());
    else
        interleave (std::integral_constant<int, 3>());
    written += frames;
    return writeBytes (count);
}

bool WavWriter::writeFloats (const juce::AudioBuffer<float>& block, int start, int frames)
{
    const auto count = (size_t) frames * (size_t) numChannels * sizeof (float);
    if (bytesAllocated < count)
        bytes.realloc (bytesAllocated = count);
    auto* out = reinterpret_cast<juce::uint32*> (bytes.get());
    for (int i = start; i < start + frames; ++i)
        for (int ch = 0; ch < numChannels; ++ch)
        {
            // The float's bits are swapped only on big-endian hosts, so the file is little-endian
            // either way.
            const auto value = block.getSample (ch, i);
            juce::uint32 word;
            std::memcpy (&word, &value, sizeof (word));
            *out++ = juce::ByteOrder::swapIfBigEndian (word);
        }
    written += frames;
    return writeBytes (count);
}

bool WavWriter::finish()
{
    // A data chunk of odd length takes a pad byte, which the header's RIFF size already counts.
    if ((written * numChannels * bits / 8) & 1)
        ok = ok && output->writeByte (0);
    // A stream that can go back gets the lengths actually written.
    if (ok && written != headerFrames)
    {
        // The end is saved and restored so the stream stays after the audio; a failed seek or
        // write leaves ok false.
        const auto end = output->getPosition();
        ok = output->setPosition (0) && writeHeader (written) && output->setPosition (end);
    }
    output->flush();
    return ok;
}

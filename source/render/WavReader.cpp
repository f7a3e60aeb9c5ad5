/*
 * Parses a WAV file's RIFF or RF64 header into the format and the audio's place and length, then
 * turns its interleaved frames into float channels on request. open builds a reader and keeps it
 * only if readHeader succeeds. readHeader walks the chunks until "data", checks the format, works
 * out the frames claimed, and records damage without failing. It ends by rewinding to the data's
 * first byte. readFrames reads from the stream's current position, so rewind must come before any
 * rereading from the start.
 */
#include "WavReader.h"

namespace
{
constexpr juce::uint32 unknownLength = 0xffffffffu;

juce::uint16 u16 (const char* p) { return juce::ByteOrder::littleEndianShort (p); }
juce::uint32 u32 (const char* p) { return juce::ByteOrder::littleEndianInt (p); }
juce::uint64 u64 (const char* p) { return juce::ByteOrder::littleEndianInt64 (p); }

// True when all four bytes are printable ASCII. A byte of 0x80 or more fails whether char is
// signed (it goes negative) or unsigned (it is above 0x7e), so binary garbage is told apart from a
// chunk id.
bool isChunkId (const char* id)
{
    for (int i = 0; i < 4; ++i)
        if (id[i] < 0x20 || id[i] > 0x7e)
            return false;
    return true;
}

/** A sample of the given format at p, as a float; integers are scaled so that full scale is 1. */
inline float sampleAt (const unsigned char* p, int bits, bool floatingPoint)
{
    // Floats are read as little-endian bit patterns copied into a float or double, so the only
    // rounding is the cast from double to float.
    if (floatingPoint)
    {
        if (bits == 32)
        {
            const auto word = juce::ByteOrder::littleEndianInt (p);
            float value;
            std::memcpy (&value, &word, sizeof (value));
            return value;
        }
        const auto word = juce::ByteOrder::littleEndianInt64 (p);
        double value;
        std::memcpy (&value, &word, sizeof (value));
        return (float) value;
    }
    // The sample left-justified in 32 bits.
    juce::uint32 word = 0;
    switch (bits)
    {
        // 8-bit WAV samples are unsigned with silence at 0x80. Flipping the top bit makes them
        // signed, so 0x80 becomes 0 and 0xFF becomes 0x7F000000.
        case 8:  word = (juce::uint32) (p[0] ^ 0x80) << 24; break;
        // The little-endian bytes are moved to the top of the word, e.g. bytes 0x00, 0x80 give
        // 0x80000000, full-scale negative.
        case 16: word = (juce::uint32) p[0] << 16 | (juce::uint32) p[1] << 24; break;
        case 24: word = (juce::uint32) p[0] << 8 | (juce::uint32) p[1] << 16 | (juce::uint32) p[2] << 24; break;
        default: word = juce::ByteOrder::littleEndianInt (p); break;
    }
    return fromLeftJustified ((juce::int32) word);
}
} // namespace

WavReader::WavReader (std::unique_ptr<juce::InputStream> stream) : input (std::move (stream)) {}

// On failure whyNot holds the reason, and the reader and its stream are destroyed with the local
// pointer.
std::unique_ptr<WavReader> WavReader::open (std::unique_ptr<juce::InputStream> stream, juce::String& whyNot)
{
    std::unique_ptr<WavReader> reader (new WavReader (std::move (stream)));
    if (! reader->readHeader (whyNot))
        return nullptr;
    return reader;
}

bool WavReader::readHeader (juce::String& whyNot)
{
    char riff[12];
    // The RIFF size in bytes 4 to 7 is not used; lengths come from the chunks and from the stream
    // itself.
    if (input->read (riff, 12) != 12 || (std::memcmp (riff, "RIFF", 4) != 0 && std::memcmp (riff, "RF64", 4) != 0)
        || std::memcmp (riff + 8, "WAVE", 4) != 0)
    {
        whyNot = "not a WAV file";
        return false;
    }
    const bool rf64 = std::memcmp (riff, "RF64", 4) == 0;
    // Negative when the stream cannot tell its length; every check against it below is then
    // skipped.
    const auto totalBytes = input->getTotalLength();
    // The ds64 chunk's data length, -1 until one is read.
    juce::int64 rf64DataBytes = -1;
    bool haveFormat = false;
    int formatTag = 0;

    for (;;)
    {
        char header[8];
        if (input->read (header, 8) != 8)
        {
            whyNot = haveFormat ? "damaged: it has no audio data chunk" : "damaged: it has no format chunk";
            return false;
        }
        if (! isChunkId (header))
        {
            whyNot = "damaged: a garbled chunk at byte " + juce::String (input->getPosition() - 8);
            return false;
        }
        const auto size = (juce::int64) u32 (header + 4);
        const auto start = input->getPosition();

        if (std::memcmp (header, "data", 4) == 0)
        {
            if (! haveFormat)
            {
                whyNot = "damaged: it has no format chunk before its audio";
                return false;
            }
            dataStart = start;
            // In RF64 a size of 0xFFFFFFFF takes the ds64 length, which is still -1 (to the end)
            // when no ds64 chunk came first; otherwise it means to the end.
            dataBytes = rf64 && size == unknownLength ? rf64DataBytes : size == unknownLength ? -1 : size;
            break;
        }

        // A chunk other than data cannot be of unknown length, since the next chunk's place
        // depends on its size.
        if (size > (juce::int64) unknownLength - 1 || (totalBytes >= 0 && start + size > totalBytes))
        {
            whyNot = "damaged: its \"" + juce::String (header, 4) + "\" chunk runs past the end of the file";
            return false;
        }

        juce::MemoryBlock chunk;
        if (std::memcmp (header, "fmt ", 4) == 0 || std::memcmp (header, "ds64", 4) == 0)
        {
            // Only fmt and ds64 are read, and only up to 4096 bytes; any other chunk is skipped
            // unread.
            if (size > 4096 || input->readIntoMemoryBlock (chunk, (ssize_t) size) != (size_t) size)
            {
                whyNot = "damaged: its \"" + juce::String (header, 4) + "\" chunk is cut short";
                return false;
            }
            const auto* p = static_cast<const char*> (chunk.getData());
            if (header[0] == 'd')
            {
                if (size < 16)
                {
                    whyNot = "damaged: its RF64 size chunk is too short";
                    return false;
                }
                // The data length sits at offset 8 of ds64 and is capped so that the cast to a
                // signed 64-bit value stays positive.
                rf64DataBytes = (juce::int64) std::min (u64 (p + 8), (juce::uint64) std::numeric_limits<juce::int64>::max());
            }
            else
            {
                if (size < 16)
                {
                    whyNot = "damaged: its format chunk is too short";
                    return false;
                }
                // The fmt fields are the tag, channels, rate, block align at 12 and bits at 14;
                // the byte rate at 8 is not used.
                formatTag = u16 (p);
                numChannels = u16 (p + 2);
                rate = (double) u32 (p + 4);
                bytesPerFrame = u16 (p + 12);
                bits = u16 (p + 14);
                // In the extensible format the real tag is the first two bytes of the subformat at
                // offset 24, which is present only when the chunk has 40 bytes or more.
                if (formatTag == 0xfffe && size >= 40)
                    formatTag = u16 (p + 24);
                haveFormat = true;
            }
        }
        // Chunks are padded to an even length, so a 13-byte chunk is followed by the next one 14
        // bytes after its start.
        if (! input->setPosition (start + size + (size & 1)))
        {
            whyNot = "damaged: cut short in its headers";
            return false;
        }
    }

    floatingPoint = formatTag == 3;
    if (formatTag != 1 && formatTag != 3)
    {
        whyNot = "a WAV file of a kind this program cannot read (format " + juce::String (formatTag) + "; integer PCM and floating point are read)";
        return false;
    }
    const auto bitsValid = floatingPoint ? (bits == 32 || bits == 64) : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    // Block align must match the sample size exactly: 2 channels of 24 bits need 6 bytes a frame,
    // and padded containers are refused.
    if (numChannels < 1 || ! bitsValid || bytesPerFrame != numChannels * bits / 8 || rate < 1000.0 || rate > 768000.0)
    {
        whyNot = "damaged: its format chunk does not describe audio (" + juce::String (numChannels) + " channels, "
                 + juce::String (bits) + " bits, " + juce::String (rate) + " Hz)";
        return false;
    }

    const auto bytesAfterStart = totalBytes >= 0 ? totalBytes - dataStart : (juce::int64) -1;
    if (dataBytes >= 0)
    {
        // Damage is recorded, not returned, so the file stays readable. For example, 1000 data
        // bytes at 6 a frame claim 166 frames and leave 4 bytes, a partial frame.
        claimed = dataBytes / bytesPerFrame;
        if (dataBytes % bytesPerFrame != 0)
            setDamage ("damaged: its audio data ends in the middle of a frame");
        else if (bytesAfterStart >= 0 && dataBytes > bytesAfterStart)
            setDamage ("cut short: its header claims " + durationOf (claimed) + " of audio and the file holds "
                       + durationOf (bytesAfterStart / bytesPerFrame));
        else if (bytesAfterStart >= 0)
        {
            // What follows the audio must be chunks (or padding of zeros); other bytes show a
            // header that claims less audio than the file holds.
            auto position = dataStart + dataBytes + (dataBytes & 1);
            // The walk stops when fewer than 8 bytes remain. A trailing run of zeros counts as
            // padding, not damage.
            while (position + 8 <= totalBytes && input->setPosition (position))
            {
                char header[8];
                if (input->read (header, 8) != 8)
                    break;
                const auto size = (juce::int64) u32 (header + 4);
                if ((! isChunkId (header) || position + 8 + size > totalBytes) && ! onlyZerosFrom (position, totalBytes))
                {
                    setDamage ("damaged: " + juce::String (totalBytes - position) + " bytes after its "
                               + durationOf (claimed) + " of audio are not part of the file's structure (does its header claim less audio than it holds?)");
                    break;
                }
                position += 8 + size + (size & 1);
            }
        }
    }
    else if (bytesAfterStart >= 0)
    {
        // With no length given, the frames are those the file's remaining bytes hold, rounded
        // down.
        claimed = bytesAfterStart / bytesPerFrame;
    }
    return rewind();
}

// Reads in 64 KiB blocks. Gives false on a failed seek, a failed read or any nonzero byte, and
// true at once when position is already at end.
bool WavReader::onlyZerosFrom (juce::int64 position, juce::int64 end)
{
    if (! input->setPosition (position))
        return false;
    char block[65536];
    while (position < end)
    {
        const auto got = input->read (block, (int) std::min ((juce::int64) sizeof (block), end - position));
        if (got <= 0)
            return false;
        for (int i = 0; i < got; ++i)
            if (block[i] != 0)
                return false;
        position += got;
    }
    return true;
}

// Gives whether the stream could seek back to the audio's first byte.
bool WavReader::rewind()
{
    restart();
    return input->setPosition (dataStart);
}

int WavReader::readFrames (juce::AudioBuffer<float>& into, int frames)
{
    // A known length stops reading at the data chunk's end, so chunks after it are never read as
    // audio; with an unknown length, reading goes on until the stream runs dry.
    if (dataBytes >= 0)
        frames = (int) std::min ((juce::int64) frames, dataBytes / bytesPerFrame - framesRead());
    if (frames <= 0)
        return 0;

    const auto wanted = (size_t) frames * (size_t) bytesPerFrame;
    // The byte buffer only grows, so steady block sizes reuse it.
    if (bytesAllocated < wanted)
    {
        bytes.realloc (wanted);
        bytesAllocated = wanted;
    }
    const auto got = input->read (bytes.get(), (int) wanted);
    // Only whole frames are converted: 598 bytes at 6 a frame give 99, and the last 4 are dropped.
    // into needs room for frames samples in each of its channels.
    const auto whole = (int) (std::max (got, 0) / bytesPerFrame);
    const auto sampleBytes = bits / 8;
    // File channels beyond into's are skipped, and into's channels beyond the file's are left as
    // they were.
    const auto channelsRead = std::min (numChannels, into.getNumChannels());
    // One loop for each kind of sample, so that the conversion is not chosen again for each.
    auto convert = [&] (auto kindBits, auto isFloat)
    {
        for (int ch = 0; ch < channelsRead; ++ch)
        {
            // Each channel starts at its own offset in the frame and steps a whole frame at a
            // time.
            const auto* sample = reinterpret_cast<const unsigned char*> (bytes.get()) + ch * sampleBytes;
            auto* out = into.getWritePointer (ch);
            for (int i = 0; i < whole; ++i, sample += bytesPerFrame)
                out[i] = sampleAt (sample, decltype (kindBits)::value, decltype (isFloat)::value);
        }
    };
    using yes = std::true_type;
    using no = std::false_type;
    if (floatingPoint)
        bits == 32 ? convert (std::integral_constant<int, 32>(), yes()) : convert (std::integral_constant<int, 64>(), yes());
    else if (bits == 16)
        convert (std::integral_constant<int, 16>(), no());
    else if (bits == 24)
        convert (std::integral_constant<int, 24>(), no());
    else if (bits == 8)
        convert (std::integral_constant<int, 8>(), no());
    else
        convert (std::integral_constant<int, 32>(), no());

    // Only checked for an unknown length, where the header could not see where the audio ends.
    if (dataBytes < 0 && got % bytesPerFrame != 0)
        setDamage ("damaged: its audio ends in the middle of a frame");
    return whole;
}

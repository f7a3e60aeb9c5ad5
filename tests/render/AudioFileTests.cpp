// Reading and writing WAV and FLAC files: whole files give back exactly what was written, and
// damaged ones (cut short, lengths that lie, garbled chunks, frames that fail their checks)
// are told, with no sample given that the file does not hold.
#include "render/AudioFileReader.h"
#include "render/AudioFileWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
// One second at 48 kHz in stereo. At 16 bits that is 4 bytes a frame, which the length fields in
// the damage cases are reckoned from.
constexpr int frames = 48000, channels = 2;

/** A second of stereo noise-like audio at a level that uses every bit of a 16-bit sample. */
juce::AudioBuffer<float> signal()
{
    juce::AudioBuffer<float> buffer (channels, frames);
    juce::Random random (7);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (ch, i, (float) (0.5 * std::sin (0.01 * i * (ch + 1)) + 0.3 * (random.nextFloat() - 0.5f)));
    return buffer;
}

/** The signal rounded to 16-bit steps, left-justified, as the writers take them. */
std::vector<std::vector<int>> steps (const juce::AudioBuffer<float>& buffer)
{
    std::vector<std::vector<int>> words ((size_t) channels, std::vector<int> ((size_t) frames));
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            words[(size_t) ch][(size_t) i] = (int) std::lround (buffer.getSample (ch, i) * 32767.0f) * 65536;
    return words;
}

/** A 16-bit WAV by JUCE's own writer, so that the reader is checked against another program's file. */
juce::MemoryBlock jucesWav (const std::vector<std::vector<int>>& words)
{
    // The inner braces destroy the writer before file is returned, so everything it wrote, header
    // included, is in the block.
    juce::MemoryBlock file;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (file, false), 48000.0, channels, 16, {}, 0));
        const int* pointers[] = { words[0].data(), words[1].data() };
        writer->write (pointers, frames);
    }
    return file;
}

juce::MemoryBlock ourFile (const juce::String& format, const std::vector<std::vector<int>>& words, int bits = 16)
{
    juce::MemoryBlock file;
    juce::String whyNot;
    auto writer = AudioFileWriter::create (format, std::make_unique<juce::MemoryOutputStream> (file, false), 48000.0,
                                           channels, bits, frames, whyNot);
    EXPECT_NE (writer, nullptr) << whyNot;
    const int* pointers[] = { words[0].data(), words[1].data() };
    // 48 chunks of 1000 frames cover the 48000 exactly. Each chunk passes every channel's pointer
    // moved on by start.
    for (int start = 0; start < frames; start += 1000)
        EXPECT_TRUE (writer->writeIntegers (std::array<const int*, 2> { pointers[0] + start, pointers[1] + start }.data(), 1000));
    EXPECT_TRUE (writer->finish());
    writer.reset();
    return file;
}

// Returns the offset of the first 4-byte match of id. When id is absent it records a test failure
// and returns 0, so a damage function then works on the file's first bytes.
size_t find (const juce::MemoryBlock& file, const char* id)
{
    const auto* bytes = static_cast<const char*> (file.getData());
    for (size_t i = 0; i + 4 <= file.getSize(); ++i)
        if (std::memcmp (bytes + i, id, 4) == 0)
            return i;
    ADD_FAILURE() << id << " not found";
    return 0;
}

// Stores value low byte first, the order in which RIFF sizes are held.
void putU32 (juce::MemoryBlock& file, size_t at, juce::uint32 value)
{
    for (int b = 0; b < 4; ++b)
        static_cast<unsigned char*> (file.getData())[at + (size_t) b] = (unsigned char) (value >> (8 * b));
}

struct Read
{
    std::unique_ptr<AudioFileReader> reader;
    juce::String whyNot;
    juce::AudioBuffer<float> audio;
    // framesGiven is the total of all readNext results. endChecked is what checkEnd reported after
    // the last read.
    int framesGiven = 0;
    bool endChecked = false;
};

/** Opens and reads the file through, as the renderer does, in blocks of 4000 frames. */
Read readAll (const juce::MemoryBlock& file)
{
    Read result;
    result.reader = AudioFileReader::open (std::make_unique<juce::MemoryInputStream> (file, false), result.whyNot);
    if (result.reader == nullptr)
        return result;
    // Room for four seconds though the file holds one. Reading stops once 144000 frames are in,
    // and the last read adds at most 4000 more, so a reader that gives more than the file holds
    // still fits here and is caught afterwards.
    result.audio.setSize (channels, frames * 4);
    juce::AudioBuffer<float> block (channels, 4000);
    // Ends on a read of zero or less, or once three seconds' worth have been given.
    for (int got; result.framesGiven < frames * 3 && (got = result.reader->readNext (block, 4000)) > 0; result.framesGiven += got)
        for (int ch = 0; ch < channels; ++ch)
            result.audio.copyFrom (ch, result.framesGiven, block, ch, 0, got);
    result.endChecked = result.reader->checkEnd();
    return result;
}

/** Every frame given is the one written at its place. */
void expectOnlyWrittenSamples (const Read& read, const std::vector<std::vector<int>>& words)
{
    // Exact equality is possible because a 16-bit step times 65536, divided by 2^31, is
    // step/32768, which a float holds exactly.
    ASSERT_LE (read.framesGiven, frames);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < read.framesGiven; ++i)
            ASSERT_EQ (read.audio.getSample (ch, i), (float) words[(size_t) ch][(size_t) i] / 2147483648.0f)
                << "channel " << ch << ", frame " << i;
}

// told is looked for in whyNot when the file does not open, and in damage() when it does.
struct DamageCase
{
    const char* name;
    const char* format;
    std::function<void (juce::MemoryBlock&)> damage;
    /** Empty: the file is whole. */
    const char* told;
    /** Whether the file opens at all. */
    bool opens = true;
};

// Keeps the leading share of bytes, rounded down; 0.5 halves the file.
void cutTo (juce::MemoryBlock& file, double share) { file.setSize ((size_t) (share * (double) file.getSize())); }

// XOR with a nonzero mask always changes the byte.
void flipByte (juce::MemoryBlock& file, size_t at) { static_cast<unsigned char*> (file.getData())[at] ^= 0x5a; }

/** FLAC's STREAMINFO block starts 8 bytes in; its MD5 signature is its last 16 bytes. */
constexpr size_t flacMd5At = 8 + 18;

// The WAV data length sits 4 bytes after "data". Its true value is frames × 4 = 192000, so three
// times that claims 576000, and frames × 4 − 2 = 191998 ends two bytes into the last frame. The
// FLAC "holds more" case writes 24000 into the low three bytes of STREAMINFO's total-sample count
// and zeroes byte 8 + 15. The count 48000 needs only its two low bytes, so the field then reads
// 24000.
const DamageCase cases[] = {
    { "WavWhole", "wav", [] (auto&) {}, "" },
    { "WavCutAtATenth", "wav", [] (auto& f) { cutTo (f, 0.1); }, "cut short" },
    { "WavCutInHalf", "wav", [] (auto& f) { cutTo (f, 0.5); }, "cut short" },
    { "WavCutMidFrameNearItsEnd", "wav", [] (auto& f) { f.setSize (f.getSize() - 3); }, "cut short" },
    { "WavCutInItsHeader", "wav", [] (auto& f) { f.setSize (30); }, "damaged", false },
    { "WavLengthClaimsThreeTimesWhatItHolds", "wav",
      [] (auto& f) { putU32 (f, find (f, "data") + 4, (juce::uint32) frames * 4 * 3); }, "cut short" },
    { "WavLengthClaimsHalfWhatItHolds", "wav",
      [] (auto& f) { putU32 (f, find (f, "data") + 4, (juce::uint32) frames * 4 / 2); }, "not part of the file's structure" },
    { "WavLengthEndsMidFrame", "wav", [] (auto& f) { putU32 (f, find (f, "data") + 4, (juce::uint32) frames * 4 - 2); }, "middle of a frame" },
    { "WavGarbledFormatChunk", "wav", [] (auto& f) { flipByte (f, find (f, "fmt ")); }, "no format chunk", false },
    { "WavGarbledChunkId", "wav", [] (auto& f) { f[find (f, "fmt ")] = 1; }, "garbled chunk", false },
    { "WavFormatOfNoChannels", "wav", [] (auto& f) { f[find (f, "fmt ") + 10] = 0; }, "does not describe audio", false },
    { "WavStreamingLengthReadsToTheEnd", "wav", [] (auto& f) { putU32 (f, find (f, "data") + 4, 0xffffffffu); }, "" },
    { "WavPaddedWithZeros", "wav", [] (auto& f) { f.setSize (f.getSize() + 4096, true); }, "" },
    { "FlacWhole", "flac", [] (auto&) {}, "" },
    { "FlacCutInHalf", "flac", [] (auto& f) { cutTo (f, 0.5); }, "damaged" },
    { "FlacCutNearItsEnd", "flac", [] (auto& f) { f.setSize (f.getSize() - 10); }, "damaged" },
    { "FlacByteFlippedInAFrame", "flac", [] (auto& f) { flipByte (f, f.getSize() / 2); }, "damaged" },
    { "FlacSignatureDoesNotMatch", "flac", [] (auto& f) { flipByte (f, flacMd5At + 3); }, "MD5 signature" },
    { "FlacHoldsMoreThanItClaims", "flac", [] (auto& f) { f[8 + 17] = (char) (frames / 2 & 0xff); f[8 + 16] = (char) (frames / 2 >> 8 & 0xff); f[8 + 15] = 0; },
      "more audio than its header claims" },
    { "FlacCutInItsHeader", "flac", [] (auto& f) { f.setSize (20); }, "damaged", false },
};

// Parameterised over cases; each instance is named after its case.
class DamagedFile : public ::testing::TestWithParam<DamageCase> {};
} // namespace

TEST_P (DamagedFile, IsToldAndGivesNoSampleItDoesNotHold)
{
    const auto& c = GetParam();
    // The file and the expected samples come from the same steps, so any difference in what is
    // read back comes from the reader or the damage.
    const auto words = steps (signal());
    // WAV cases start from JUCE's writer, so the reader meets another program's file. FLAC cases
    // start from this project's writer.
    auto file = juce::String (c.format) == "wav" ? jucesWav (words) : ourFile ("flac", words);
    c.damage (file);

    const auto read = readAll (file);
    // For files that must not open, only the reason given is checked.
    if (! c.opens)
    {
        EXPECT_EQ (read.reader, nullptr);
        EXPECT_TRUE (read.whyNot.contains (c.told)) << read.whyNot;
        return;
    }
    ASSERT_NE (read.reader, nullptr) << read.whyNot;
    EXPECT_EQ (read.reader->sampleRate(), 48000.0);
    EXPECT_EQ (read.reader->channels(), channels);
    // Checked for damaged files too: whatever part was read must match what was written, frame for
    // frame.
    expectOnlyWrittenSamples (read, words);

    const auto& damage = read.reader->damage();
    // A whole file must pass checkEnd and give and claim exactly 48000 frames. A damaged one must
    // name its damage and fail checkEnd.
    if (juce::String (c.told).isEmpty())
    {
        EXPECT_TRUE (damage.isEmpty()) << damage;
        EXPECT_TRUE (read.endChecked);
        EXPECT_EQ (read.framesGiven, frames);
        EXPECT_EQ (read.reader->claimedFrames(), frames);
    }
    else
    {
        EXPECT_TRUE (damage.contains (c.told)) << damage.toStdString();
        EXPECT_FALSE (read.endChecked);
    }
}

INSTANTIATE_TEST_SUITE_P (Files, DamagedFile, ::testing::ValuesIn (cases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (AudioFile, WritesWhatJucesReaderReadsBackAndFloatWavsCarryTheExtendedFormatChunk)
{
    const auto audio = signal();
    const auto words = steps (audio);

    // 16 and 24 bits through JUCE's reader: the same steps.
    for (const auto bits : { 16, 24 })
    {
        // Every 97th right-channel sample must equal the 16-bit step for both widths, so the
        // 24-bit file holds the same values with a zero low byte.
        const auto file = ourFile ("wav", words, bits);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::MemoryInputStream (file, false), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ ((int) reader->bitsPerSample, bits);
        EXPECT_EQ (reader->lengthInSamples, frames);
        juce::AudioBuffer<float> back (channels, frames);
        reader->read (&back, 0, frames, 0, true, true);
        for (int i = 0; i < frames; i += 97)
            ASSERT_EQ (back.getSample (1, i), (float) words[1][(size_t) i] / 2147483648.0f);
    }

    // Floating point: format 3 with cbSize, a "fact" chunk with the frames, the floats as given.
    juce::MemoryBlock file;
    {
        juce::String whyNot;
        auto writer = AudioFileWriter::create ("wav", std::make_unique<juce::MemoryOutputStream> (file, false), 44100.0,
                                               channels, 32, frames, whyNot);
        ASSERT_NE (writer, nullptr);
        EXPECT_TRUE (writer->writeFloats (audio, 0, frames));
        EXPECT_TRUE (writer->finish());
    }
    const auto* bytes = static_cast<const char*> (file.getData());
    const auto fmt = find (file, "fmt ");
    // An fmt size of 18 is the 16 basic bytes plus the 2-byte cbSize. Format tag 3 means IEEE
    // float. cbSize sits at 8 + 16 bytes in and must be 0.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + fmt + 4), 18u);
    EXPECT_EQ (juce::ByteOrder::littleEndianShort (bytes + fmt + 8), 3);
    EXPECT_EQ (juce::ByteOrder::littleEndianShort (bytes + fmt + 24), 0);
    // The fact chunk's frame count is 8 bytes in, after its id and its size.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + find (file, "fact") + 8), (juce::uint32) frames);
    // The RIFF size at byte 4 counts everything after its own 8-byte id and size.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) file.getSize() - 8);

    const auto read = readAll (file);
    ASSERT_NE (read.reader, nullptr) << read.whyNot;
    EXPECT_TRUE (read.reader->isFloatingPoint());
    EXPECT_EQ (read.framesGiven, frames);
    // Floats written as floats must come back bit for bit, checked every 89th frame.
    for (int i = 0; i < frames; i += 89)
        ASSERT_EQ (read.audio.getSample (0, i), audio.getSample (0, i));
}

TEST (AudioFile, AWriterToldTheWrongLengthMendsTheHeaderWhereItCanGoBack)
{
    const auto words = steps (signal());
    juce::MemoryBlock file;
    {
        juce::String whyNot;
        auto writer = AudioFileWriter::create ("wav", std::make_unique<juce::MemoryOutputStream> (file, false), 48000.0,
                                               channels, 16, frames * 2, whyNot);
        const int* pointers[] = { words[0].data(), words[1].data() };
        EXPECT_TRUE (writer->writeIntegers (pointers, frames));
        EXPECT_TRUE (writer->finish());
    }
    const auto read = readAll (file);
    ASSERT_NE (read.reader, nullptr);
    EXPECT_TRUE (read.reader->damage().isEmpty()) << read.reader->damage();
    EXPECT_EQ (read.framesGiven, frames);
}

// The offline renderer, run as a user runs it, on files the tests write: the same sound as the
// VST3 in a host, its settings, formats, failures, interruption, parallel renders, loudness and
// progress.
#include "host/HostHelpers.h"
#include "support/ChannelMajor.h"
#include "support/TestNoise.h"
#include "../../tools/TestSignal.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <map>
#include <numeric>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef TOVRIN_RENDER

// posix_spawn below passes this environment on, so the renderer it starts sees the same variables
// as the test process, and with them the same user folders for presets and settings.
extern char** environ;

using namespace host;

namespace
{
// Every WAV these tests write and every hosted render runs at this rate, so the renderer and the
// plug-in in JUCE's hosting process the same samples at the same rate and their outputs can be
// compared sample for sample.
constexpr double rate = 48000.0;

// What one run of the renderer gave: render() fills exitCode with -1 and a fixed text when the
// process did not start.
struct Run
{
    int exitCode;
    // Everything the renderer printed, as one string; tests search it for messages, JSON lines or
    // figures.
    juce::String output;
};

/** Runs the renderer with the arguments in a folder; its output and errors together. */
Run render (const juce::File& folder, const juce::StringArray& arguments)
{
    // The renderer's path comes from the build as TOVRIN_RENDER; the test's arguments follow it
    // unchanged.
    juce::StringArray command { TOVRIN_RENDER };
    command.addArray (arguments);
    // A child process takes the working directory it is started in, so the folder is made current
    // only around start() and the previous one is restored at once; relative names such as
    // "in.wav" then resolve inside the test's folder.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    folder.setAsCurrentWorkingDirectory();
    juce::ChildProcess child;
    const auto started = child.start (command);
    previous.setAsCurrentWorkingDirectory();
    if (! started)
        return { -1, "did not start" };
    // Reading all output first returns only once the renderer has closed its output; the wait
    // after it then lets getExitCode report the finished process.
    const auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish (120000);
    return { (int) child.getExitCode(), output };
}

/** Channel-major samples written as a WAV file. */
void writeWav (const juce::File& file, const std::vector<float>& samples, int channels, int bits)
{
    // Samples are channel-major: channel ch's frames start at ch * frames. With 2 channels of
    // 30000 frames, the right channel starts at index 30000.
    const auto frames = (int) samples.size() / channels;
    std::vector<const float*> pointers;
    for (int ch = 0; ch < channels; ++ch)
        pointers.push_back (samples.data() + ch * frames);

    // JUCE's FileOutputStream writes on at the end of an existing file, so an old file of the same
    // name is removed first; otherwise a second writeWav to "in.wav" in one test would leave stale
    // bytes before the new header.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // The writer takes ownership of the stream. At 32 bits JUCE writes floating-point samples, so
    // a float input reaches the renderer exactly; 16 and 24 bits round it to integers.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, (unsigned int) channels, bits, {}, 0));
    // A fatal assertion here returns only from this helper; the calling test runs on and fails on
    // the file's contents instead.
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromFloatArrays (pointers.data(), channels, frames));
}

/** A WAV file's samples, channel-major, and its channel count. */
std::pair<std::vector<float>, int> readWav (const juce::File& file)
{
    // The reader owns the stream it is given; a file that is not a WAV gives a null reader and an
    // empty result with 0 channels.
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    if (reader == nullptr)
        return {};
    // lengthInSamples counts frames per channel, so the vector built below holds channels * frames
    // floats.
    const auto channels = (int) reader->numChannels, frames = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> buffer (channels, frames);
    // Reads every frame of both the left and right halves into the buffer, converting integer
    // samples to floats.
    reader->read (&buffer, 0, frames, 0, true, true);
    std::vector<float> samples;
    // Appends channel after channel, giving the same channel-major layout writeWav takes, so a
    // read-back file compares directly with a rendered vector.
    for (int ch = 0; ch < channels; ++ch)
        samples.insert (samples.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + frames);
    return { samples, channels };
}

// Looks a parameter up by its ID in the expected table; callers pass only IDs that table holds, as
// the found row is used without a check.
const expected::ParameterRow& rowOf (const juce::String& id)
{
    return *std::find_if (std::begin (expected::parameters), std::end (expected::parameters),
                          [&id] (const auto& row) { return id == row.id; });
}

/** The samples through the VST3 in JUCE's hosting with the settings, at the block size, lined up
    as a host that compensates latency lines them up: the input runs on by the latency, and as
    many samples are dropped from the start. */
std::vector<float> throughHost (const std::vector<float>& samples, int channels, const Settings& settings, int blockSize,
                                const std::vector<float>& key = {}, int keyChannels = 0)
{
    // Always the VST3: the renderer is compared with the plug-in as a DAW hosts it, and its block
    // size is set to the one the renderer is told to use.
    auto plugin = loadPlugin (vst3, rate, blockSize);
    if (plugin == nullptr)
        return {};
    // keyChannels of 0 asks for no key channels; the key is only laid out and filled when a key
    // file is part of the case.
    useChannels (*plugin, channels, keyChannels);
    applyThroughHost (*plugin, settings);
    plugin->prepareToPlay (rate, blockSize);

    // The host's buffer: the input's channels, then the key's, which ends where it ends.
    const auto latency = (size_t) plugin->getLatencySamples();
    const auto frames = samples.size() / (size_t) channels;
    // A key shorter than the input fills only its own frames, so the key channels are silent after
    // its end, as the renderer's warning says; a longer key is cut at the input's length. Key of
    // 20000 frames under 30000 of music: frames 20000 to 29999 of the key channels stay 0.
    const auto keyFrames = keyChannels > 0 ? std::min (frames, key.size() / (size_t) keyChannels) : (size_t) 0;
    // Each channel gets latency extra frames of zeros after the input, so the plug-in runs long
    // enough to push the input's last frames out through its delay.
    std::vector<float> padded ((size_t) (channels + keyChannels) * (frames + latency), 0.0f);
    for (size_t ch = 0; ch < (size_t) channels; ++ch)
        std::copy_n (samples.data() + ch * frames, frames, padded.data() + ch * (frames + latency));
    for (size_t ch = 0; ch < (size_t) keyChannels; ++ch)
        std::copy_n (key.data() + ch * (key.size() / (size_t) keyChannels), keyFrames,
                     padded.data() + ((size_t) channels + ch) * (frames + latency));
    // The whole padded buffer goes through in blocks of blockSize, input channels first and key
    // channels after them, matching the layout built above.
    processChannelMajor (*plugin, padded, channels + keyChannels, blockSize);

    // Drops the first latency frames of each channel: with latency 20 and 30000 frames, output
    // frames 20 to 30019 become aligned frames 0 to 29999, so the result is exactly as long as the
    // input.
    std::vector<float> aligned (samples.size());
    for (size_t ch = 0; ch < (size_t) channels; ++ch)
        std::copy_n (padded.data() + ch * (frames + latency) + latency, frames, aligned.data() + ch * frames);
    return aligned;
}

/** A voice-like test signal: kick, hi-hat and a sung vowel, quieter on the right. */
std::vector<float> testMusic (int channels, int frames)
{
    // Channel-major like the other signals, so it can go to writeWav and throughHost as it is.
    std::vector<float> samples ((size_t) (channels * frames));
    // One mono source at the tests' rate; next() gives its following sample.
    TestSignal source (rate);
    for (int i = 0; i < frames; ++i)
    {
        // Each frame's single value is copied to every channel: channel 0 gets it as it is and
        // every other channel 0.7 times it.
        const auto value = source.next();
        for (int ch = 0; ch < channels; ++ch)
            samples[(size_t) (ch * frames + i)] = ch == 0 ? value : 0.7f * value;
    }
    return samples;
}

/** The same settings as the renderer takes them: by the names hosts show. */
juce::StringArray asSetArguments (const Settings& settings)
{
    juce::StringArray arguments;
    for (const auto& [id, text] : settings)
    {
        // rowOf requires every setting's ID to be in the expected table.
        const auto& row = rowOf (id);
        // Switches are given to the renderer as words: a text whose number is above 0.5, such as
        // "1", becomes "on", anything else "off". Other values pass on unchanged, so
        // "fet_inputGain" with "6" becomes "--set" and the row's shown name followed by "=6".
        const auto value = row.kind == expected::Kind::toggle ? (text.getFloatValue() > 0.5f ? "on" : "off") : text;
        // Uses the parameter's display name rather than its ID, so these renders also exercise the
        // renderer's lookup by the names hosts show.
        arguments.addArray ({ "--set", juce::String (row.name) + "=" + value });
    }
    return arguments;
}

/** A new, empty folder of the test's own in the temporary folder, removed afterwards. */
struct RenderFolder : ::testing::Test
{
    // The third argument leaves the added number out of brackets; each test gets a name not yet in
    // use, so tests never share files.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("render-test", {}, false);

    // Creation is checked with EXPECT so a failure shows up in the test's report rather than only
    // as missing files later.
    RenderFolder() { EXPECT_TRUE (folder.createDirectory()); }
    ~RenderFolder() override
    {
        // The recursive delete is limited to a folder still named as the fixture names it.
        if (folder.getFileName().startsWith ("render-test"))
            folder.deleteRecursively();
    }
};
} // namespace

// Every case runs the renderer once and the hosted VST3 once with the same settings, block size
// and input, then compares all samples exactly.
TEST_F (RenderFolder, SoundsAsTheHostedVst3InEveryChainOrderMonoAndStereo)
{
    struct Case
    {
        // channels is 1 or 2; order indexes expected::chainOrderItems, giving each of the six
        // orders.
        int channels, order;
        // music picks the voice-like signal over noise; hq switches oversampling and with it a
        // reported latency.
        bool music, hq;
    };
    std::vector<Case> cases;
    // Six stereo cases, one per chain order, odd orders with music and even ones with noise.
    for (int order = 0; order < 6; ++order)
        cases.push_back ({ 2, order, order % 2 == 1, false });
    // Mono and HQ cases on top, so latency alignment and mono routing are both compared with the
    // hosted plug-in.
    cases.push_back ({ 1, 0, false, false });
    cases.push_back ({ 1, 3, true, false });
    cases.push_back ({ 2, 0, true, true });
    cases.push_back ({ 1, 4, false, true });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channels) + " channels, chain order " + juce::String (c.order) + (c.music ? ", music" : ", noise")
                      + (c.hq ? ", HQ" : ""));
        // ms_bypass, chain_order and hq are pushed after everythingActive's entries, so they are
        // the last values given for those IDs.
        auto settings = everythingActive();
        settings.push_back ({ "ms_bypass", "0" });
        settings.push_back ({ "chain_order", expected::chainOrderItems[c.order] });
        settings.push_back ({ "hq", c.hq ? "1" : "0" });
        // Seeds 11 to 16 give each order its own noise; 30000 frames is not a multiple of 480, so
        // the last block is a partial one.
        const auto input = c.music ? testMusic (c.channels, 30000) : testNoise (c.channels, 30000, 11 + (unsigned) c.order, 0.5f);
        // Written as 32-bit float, so the renderer reads exactly the floats the hosted render
        // gets.
        writeWav (folder.getChildFile ("in.wav"), input, c.channels, 32);

        auto arguments = asSetArguments (settings);
        // The renderer's block size is matched to the 480 given to throughHost, so both process
        // the same blocks.
        arguments.addArray ({ "in.wav", "-o", "out.wav", "--force", "--block-size", "480" });
        const auto run = render (folder, arguments);
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto [rendered, renderedChannels] = readWav (folder.getChildFile ("out.wav"));
        EXPECT_EQ (renderedChannels, c.channels);
        // Exact float equality of whole vectors; with a 32-bit input the output is written at the
        // input's depth, as the format test below checks, so no rounding stands between them.
        EXPECT_EQ (rendered, throughHost (input, c.channels, settings, 480)) << "sample for sample";
    }
}

// Music ducked under a voice, as a podcast's bed is: the key file feeds the plug-in's key input
// as a host's side chain would, for the music's length; a shorter key is silence after its
// end, and the renderer says so.
TEST_F (RenderFolder, AKeyFileDucksAsTheHostedVst3sSidechainDoes)
{
    // keyFrames below 30000 makes a key shorter than the music; keyChannels differing from
    // channels checks that a mono key can drive stereo music and a stereo key mono music.
    struct Case
    {
        int channels, keyChannels, keyFrames;
        bool hq;
    };
    // Only the middle case has a short key (20000 of 30000 frames), and it also runs with HQ, so
    // the silent part after the key's end is aligned through the latency too.
    const Case cases[] = { { 2, 1, 30000, false }, { 2, 2, 20000, true }, { 1, 2, 30000, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channels) + " channels, key of " + juce::String (c.keyChannels) + ", "
                      + juce::String (c.keyFrames) + " frames" + (c.hq ? ", HQ" : ""));
        // Both the compressor and the de-esser listen to the external key; a threshold of -40 and
        // 6 dB of input gain make sure they act on it rather than idle.
        const Settings settings { { "fet_bypass", "0" }, { "fet_extKey", "1" }, { "fet_keyHpf", "150" }, { "fet_mix", "80" },
                                  { "fet_inputGain", "6" }, { "ds_bypass", "0" }, { "ds_extKey", "1" },
                                  { "ds_threshold", "-40" }, { "hq", c.hq ? "1" : "0" } };
        const auto music = testNoise (c.channels, 30000, 5, 0.3f);
        const auto voice = testMusic (c.keyChannels, c.keyFrames);
        writeWav (folder.getChildFile ("music.wav"), music, c.channels, 32);
        writeWav (folder.getChildFile ("voice.wav"), voice, c.keyChannels, 32);

        auto arguments = asSetArguments (settings);
        arguments.addArray ({ "music.wav", "--key", "voice.wav", "-o", "out.wav", "--force", "--block-size", "512" });
        const auto run = render (folder, arguments);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        // The note about silence after the key's end must appear exactly when the key is shorter
        // than the music: only in the 20000-frame case.
        EXPECT_EQ (run.output.contains ("after the key's end the detectors hear silence"), c.keyFrames < 30000) << run.output;

        const auto [rendered, renderedChannels] = readWav (folder.getChildFile ("out.wav"));
        EXPECT_EQ (renderedChannels, c.channels);
        const auto hosted = throughHost (music, c.channels, settings, 512, voice, c.keyChannels);
        EXPECT_EQ (rendered, hosted) << "sample for sample";
        // The same render without a key must differ, so the equality above cannot pass merely
        // because the key was ignored.
        EXPECT_NE (hosted, throughHost (music, c.channels, settings, 512)) << "the key changes the sound";
    }

    // A key at another rate, or with more than one input, is refused; a key that nothing
    // listens to is pointed out.
    writeWav (folder.getChildFile ("music.wav"), testNoise (2, 4800, 5, 0.3f), 2, 16);
    {
        // A key file at 44100 Hz, 4410 silent frames long; its contents do not matter, only its
        // rate.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (folder.getChildFile ("key44.wav")), 44100.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        juce::AudioBuffer<float> tone (1, 4410);
        tone.clear();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (tone, 0, 4410));
    }
    // The compressor's key is switched on so the key is in use; a key at another rate fails the
    // run with exit code 1, names its rate, and writes no output.
    const auto otherRate = render (folder, { "music.wav", "--key", "key44.wav", "-o", "a.wav", "--set", "1176 Ext Key=on" });
    EXPECT_EQ (otherRate.exitCode, 1);
    EXPECT_TRUE (otherRate.output.contains ("44100 Hz")) << otherRate.output;
    EXPECT_FALSE (folder.getChildFile ("a.wav").exists());

    // In these tests exit code 2 goes with mistakes in the arguments and 1 with files that fail; a
    // key given with two inputs is an argument mistake.
    const auto twoInputs = render (folder, { "music.wav", "in.wav", "--key", "voice.wav", "--out-dir", "out" });
    EXPECT_EQ (twoInputs.exitCode, 2);
    EXPECT_TRUE (twoInputs.output.contains ("--key goes with one input")) << twoInputs.output;

    // With no detector set to the external key, the key is pointed out as unheard but the render
    // still succeeds.
    const auto unheard = render (folder, { "music.wav", "--key", "voice.wav", "-o", "b.wav" });
    EXPECT_EQ (unheard.exitCode, 0) << unheard.output;
    EXPECT_TRUE (unheard.output.contains ("the key is not heard")) << unheard.output;

    // Naming the key as the output is refused even with --force, so the key file is never
    // overwritten.
    const auto overKey = render (folder, { "music.wav", "--key", "voice.wav", "-o", "voice.wav", "--force", "--set", "1176 Ext Key=on" });
    EXPECT_EQ (overKey.exitCode, 1);
    EXPECT_TRUE (overKey.output.contains ("would replace the key")) << overKey.output;
}

// The preset is applied first and the --set values after it, so the two set values replace the
// preset's.
TEST_F (RenderFolder, APresetThenTheSetValuesInThatOrder)
{
    const auto input = testNoise (2, 20000, 5, 0.5f);
    writeWav (folder.getChildFile ("in.wav"), input, 2, 32);
    // The units and the order's text are typed as a user types them: "2 dB" must reach the same
    // value as "2" does through the host.
    const auto run = render (folder, { "in.wav", "-o", "out.wav", "--preset", "Kick", "--set", "LF Gain=2 dB",
                                       "--set", "chain order=COMP > EQ > DE-ESS" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // The preset's values, as the host would set them, then the two set ones.
    const auto preset = juce::parseXML (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                            .getChildFile ("Tovrin Channel Strip/Presets/Kick.xml"));
    ASSERT_NE (preset, nullptr);
    Settings settings;
    // Each preset entry holds an ID and a value; chain_order is stored as an index, which is
    // turned into the item text that applyThroughHost takes.
    for (auto* param : preset->getChildIterator())
    {
        const auto id = param->getStringAttribute ("id");
        const auto value = param->getStringAttribute ("value");
        settings.push_back ({ id, id == "chain_order" ? juce::String (expected::chainOrderItems[value.getIntValue()]) : value });
    }
    // Appended after the preset's entries, in the order of the --set options, so the hosted render
    // applies them last just as the renderer does.
    settings.push_back ({ "ssl_lfGain", "2" });
    // This item stands for the order chosen above by its text.
    settings.push_back ({ "chain_order", expected::chainOrderItems[2] });

    // The renderer's output is compared exactly with the VST3 in JUCE's hosting at a block size of
    // 512.
    EXPECT_EQ (readWav (folder.getChildFile ("out.wav")).first, throughHost (input, 2, settings, 512));
}

TEST_F (RenderFolder, TakesSettingsAsTheyAreTypedAndListsThem)
{
    writeWav (folder.getChildFile ("in.wav"), testNoise (2, 9600, 6, 0.3f), 2, 24);

    // Each pair of spellings sets the same values: the same file.
    struct Spellings
    {
        // Describes the pair in failure messages.
        const char* name;
        // Arguments that name the same values in two different spellings.
        juce::StringArray first, second;
    };
    const Spellings pairs[] {
        { "a parameter's ID", { "--set", "LMF Gain=3" }, { "--set", "ssl_lmfGain=3 dB" } },
        { "a switch's words", { "--set", "HPF On=off" }, { "--set", "HPF On=no" } },
        { "a percentage", { "--set", "MicroShift Bypass=off", "--set", "MicroShift Mix=0.4" },
          { "--set", "MicroShift Bypass=false", "--set", "MicroShift Mix=40 %" } },
        { "--option=value", { "--set", "LMF Gain=-4", "--bit-depth", "16" }, { "--set=LMF Gain=-4", "--bit-depth=16" } },
        { "units from the parameter's label, and its word for off",
          { "--set", "1176 Bypass=off", "--set", "1176 Key HPF=150", "--set", "1176 Mix=70" },
          { "--set", "1176 Bypass=off", "--set", "1176 Key HPF=150 Hz", "--set", "1176 Mix=70 %" } },
        { "the key high-pass off by its word", { "--set", "1176 Bypass=off", "--set", "1176 Key HPF=20" },
          { "--set", "1176 Bypass=off", "--set", "1176 Key HPF=Off" } },
    };
    for (const auto& pair : pairs)
    {
        // Both runs of a pair write their own file with --force, so files left by earlier pairs
        // are replaced rather than refused.
        auto first = juce::StringArray { "in.wav", "-o", "first.wav", "--force" }, second = juce::StringArray { "in.wav", "-o", "second.wav", "--force" };
        first.addArray (pair.first);
        second.addArray (pair.second);
        EXPECT_EQ (render (folder, first).exitCode, 0) << pair.name;
        EXPECT_EQ (render (folder, second).exitCode, 0) << pair.name;
        // Byte-for-byte comparison of the two output files: equal files mean both spellings set
        // the same values.
        EXPECT_TRUE (folder.getChildFile ("first.wav").hasIdenticalContentTo (folder.getChildFile ("second.wav"))) << pair.name;
    }
    // And a different value gives a different file: the comparison can tell.
    EXPECT_EQ (render (folder, { "in.wav", "-o", "second.wav", "--force", "--set", "LMF Gain=-3" }).exitCode, 0);
    // first.wav still holds the last pair's render, so this shows that a changed setting changes
    // the file and that the comparisons above could fail.
    EXPECT_FALSE (folder.getChildFile ("first.wav").hasIdenticalContentTo (folder.getChildFile ("second.wav")));

    // A warning is kept by --quiet.
    const auto quiet = render (folder, { "in.wav", "-o", "quiet.wav", "--quiet", "--set", "LMF Gain=40" });
    EXPECT_EQ (quiet.exitCode, 0);
    EXPECT_TRUE (quiet.output.contains ("warning: LMF Gain: 40 is outside -24 to 24")) << quiet.output;

    // The preset list prints one name per line, hence the newline in the search.
    const auto presets = render (folder, { "--list-presets" });
    EXPECT_EQ (presets.exitCode, 0);
    EXPECT_TRUE (presets.output.contains ("Spoken Voice\n")) << presets.output;
    const auto parameters = render (folder, { "--list-parameters" });
    EXPECT_EQ (parameters.exitCode, 0);
    for (const auto& row : expected::parameters)
        EXPECT_TRUE (parameters.output.contains (row.id)) << row.id;
    // Each listed parameter shows its range, unit and default; the key high-pass's default is
    // shown by its word for off, which the spellings above show is its value of 20.
    EXPECT_TRUE (parameters.output.contains ("-24 to 24 dB; default 0.0")) << parameters.output;
    EXPECT_TRUE (parameters.output.contains ("20 to 500 Hz; default Off")) << parameters.output;
    EXPECT_TRUE (parameters.output.contains ("0 to 100 %; default 100.0")) << parameters.output;
    // A unit that contradicts the parameter's own is an argument mistake, exit code 2.
    const auto wrongUnit = render (folder, { "in.wav", "-o", "x.wav", "--set", "1176 Key HPF=3 dB" });
    EXPECT_EQ (wrongUnit.exitCode, 2);
    EXPECT_TRUE (wrongUnit.output.contains ("1176 Key HPF is in Hz, not dB")) << wrongUnit.output;
    EXPECT_TRUE (parameters.output.contains ("EQ > COMP > DE-ESS | EQ > DE-ESS > COMP")) << parameters.output;
}

TEST_F (RenderFolder, AFolderGivenAsInputRendersItsAudioFilesIntoANewFolder)
{
    // A folder given as input: its audio files are rendered, anything else in it is skipped.
    const auto episodes = folder.getChildFile ("episodes");
    ASSERT_TRUE (episodes.createDirectory());
    writeWav (episodes.getChildFile ("one.wav"), testNoise (2, 4800, 1, 0.3f), 2, 16);
    writeWav (episodes.getChildFile ("two.wav"), testNoise (1, 4800, 2, 0.3f), 1, 24);
    // A text file among the audio must not be rendered or counted as a failure.
    episodes.getChildFile ("notes.txt").replaceWithText ("not audio");

    // The output folder is given as a nested path that does not exist yet; it is created, and
    // --format turns WAV inputs into FLAC outputs.
    const auto run = render (folder, { "episodes", "--out-dir", "mastered/2026", "--format", "flac" });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (folder.getChildFile ("mastered/2026/one.flac").existsAsFile()) << run.output;
    EXPECT_TRUE (folder.getChildFile ("mastered/2026/two.flac").existsAsFile()) << run.output;
    // Exactly the two audio files come out: the text file produced nothing.
    EXPECT_EQ (folder.getChildFile ("mastered/2026").getNumberOfChildFiles (juce::File::findFiles), 2);
}

TEST_F (RenderFolder, TellsScriptsEachFileAsJsonAndRendersMonoInStereo)
{
    // Two seconds of quiet mono noise at 24 bits, long enough to measure.
    writeWav (folder.getChildFile ("voice.wav"), testNoise (1, 48000 * 2, 7, 0.2f), 1, 24);
    folder.getChildFile ("broken.wav").replaceWithText ("not audio");

    // One job keeps the files in order; one bad file among them makes the exit code 1 while the
    // good one is still rendered.
    const auto run = render (folder, { "voice.wav", "broken.wav", "--out-dir", "out", "--json", "--loudness", "-16", "--channels", "2", "--jobs", "1" });
    EXPECT_EQ (run.exitCode, 1) << run.output;
    std::map<juce::String, juce::var> byInput;
    // Only lines starting with a brace are taken as JSON, so any other text the renderer prints is
    // skipped.
    for (const auto& line : juce::StringArray::fromLines (run.output))
        if (line.startsWith ("{"))
        {
            const auto parsed = juce::JSON::parse (line);
            // Indexed by file name alone, since the input field may hold a full path.
            byInput[juce::File (parsed["input"].toString()).getFileName()] = parsed;
        }
    ASSERT_EQ (byInput.size(), 2u) << run.output;

    const auto& voice = byInput["voice.wav"];
    EXPECT_EQ (voice["status"].toString(), "ok");
    // Brought to the -16 LUFS target within 0.1 LU, with the true peak under the default ceiling
    // of -1 dBTP plus 0.1 of tolerance.
    EXPECT_NEAR ((double) voice["output_lufs"], -16.0, 0.1);
    EXPECT_LE ((double) voice["output_true_peak_dbtp"], -0.9);
    EXPECT_EQ ((double) voice["ceiling_dbtp"], -1.0);
    EXPECT_EQ ((int) voice["clipped_samples"], 0);
    EXPECT_TRUE (voice["gain_db"].isDouble());
    EXPECT_EQ (voice["errors"].size(), 0);

    const auto& broken = byInput["broken.wav"];
    EXPECT_EQ (broken["status"].toString(), "failed");
    // The failed file's JSON carries the reason in its errors array.
    EXPECT_TRUE (broken["errors"][0].toString().contains ("not a WAV or FLAC file"));

    // The mono voice, written in stereo: the same signal on both sides (MicroShift is off).
    const auto [samples, channels] = readWav (folder.getChildFile ("out/voice.wav"));
    ASSERT_EQ (channels, 2);
    const auto frames = samples.size() / 2;
    // With --channels 2 the mono voice is written to both channels: the first half of the
    // channel-major samples equals the second.
    EXPECT_TRUE (std::equal (samples.begin(), samples.begin() + (long) frames, samples.begin() + (long) frames));
    // The output is not silence: some sample exceeds 0.05.
    EXPECT_GT (*std::max_element (samples.begin(), samples.end()), 0.05f);
}

TEST_F (RenderFolder, ReadsAndWritesWavThroughPipes)
{
    const auto input = testNoise (2, 48000, 9, 0.3f);
    writeWav (folder.getChildFile ("in.wav"), input, 2, 16);
    // A reference render from file to file, with the same loudness target as the piped one below.
    ASSERT_EQ (render (folder, { "in.wav", "-o", "direct.wav", "--loudness", "-20" }).exitCode, 0);

    // Through pipes at both ends, as between two other programs; the results go to standard error.
    const auto command = "cat in.wav | '" + juce::String (TOVRIN_RENDER) + "' - -o - --loudness -20 > piped.wav 2> results.txt";
    juce::ChildProcess shell;
    const auto previous = juce::File::getCurrentWorkingDirectory();
    folder.setAsCurrentWorkingDirectory();
    ASSERT_TRUE (shell.start (juce::StringArray { "sh", "-c", command }));
    shell.waitForProcessToFinish (60000);
    previous.setAsCurrentWorkingDirectory();
    EXPECT_EQ (shell.getExitCode(), 0u) << folder.getChildFile ("results.txt").loadFileAsString();

    // Both ends are named as standard streams in the result line.
    EXPECT_TRUE (folder.getChildFile ("results.txt").loadFileAsString().contains ("standard input -> standard output: in "));
    const auto [samples, channels] = readWav (folder.getChildFile ("piped.wav"));
    EXPECT_EQ (channels, 2);
    // The piped output must hold the same samples as the one from and to files.
    EXPECT_EQ (samples, readWav (folder.getChildFile ("direct.wav")).first) << "the same samples as from and into files";
    // No temporary copy of standard input is left behind in /tmp.
    EXPECT_EQ (juce::File ("/tmp").findChildFiles (juce::File::findFiles, false, "tovrin-render-input-*").size(), 0);
}

TEST_F (RenderFolder, KeepsTheFormatOrWritesTheOneAskedForAndCountsClippedSamples)
{
    const auto input = testNoise (2, 24000, 8, 0.5f);
    writeWav (folder.getChildFile ("in.wav"), input, 2, 24);
    // Filters and automatic EQ gain off, so the strip keeps the noise close to as it came in; used
    // for every render in this test.
    const juce::StringArray transparent { "--set", "HPF On=off", "--set", "LPF On=off", "--set", "EQ Auto Gain=off" };

    // Each call adds the transparent settings and expects success.
    auto renderWith = [&] (juce::StringArray arguments)
    {
        arguments.addArray (transparent);
        const auto run = render (folder, arguments);
        EXPECT_EQ (run.exitCode, 0) << run.output;
    };
    folder.getChildFile ("flac").createDirectory();
    // The FLAC output takes the input's name with its own extension, in.flac.
    renderWith ({ "in.wav", "--out-dir", "flac", "--format", "flac" });
    renderWith ({ "in.wav", "-o", "same.wav" });

    // Both once more through the strip, which is the same for both: the FLAC holds the same
    // 24-bit samples as the WAV.
    renderWith ({ "flac/in.flac", "-o", "fromFlac.wav", "--bit-depth", "24" });
    renderWith ({ "same.wav", "-o", "fromWav.wav" });
    const auto same = readWav (folder.getChildFile ("same.wav")).first;
    EXPECT_EQ (readWav (folder.getChildFile ("fromFlac.wav")).first, readWav (folder.getChildFile ("fromWav.wav")).first);
    // No tail is added by default and any latency is taken off, so the output has exactly the
    // input's frames.
    EXPECT_EQ (same.size(), input.size()) << "as long as the input";

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (folder.getChildFile ("same.wav")), true));
    ASSERT_NE (reader, nullptr);
    // With no --bit-depth, the output keeps the input's 24 bits.
    EXPECT_EQ (reader->bitsPerSample, 24u) << "the input's depth";

    // 12 dB more output gain drives a noise at -6 dBFS peaks over full scale in a 16-bit file:
    // the file is written, its clipped samples are told and fail it, unless they are allowed.
    for (const auto allowed : { false, true })
    {
        auto arguments = transparent;
        arguments.addArray ({ "in.wav", "-o", "loud.wav", "--force", "--bit-depth", "16", "--set", "SSL Output Gain=12" });
        if (allowed)
            arguments.add ("--allow-clipping");
        const auto loud = render (folder, arguments);
        EXPECT_EQ (loud.exitCode, allowed ? 0 : 1) << loud.output;
        EXPECT_TRUE (folder.getChildFile ("loud.wav").existsAsFile());
        EXPECT_TRUE (loud.output.contains ("samples clipped")) << loud.output;
        EXPECT_FALSE (loud.output.contains ("; 0 samples clipped")) << loud.output;
        EXPECT_EQ (loud.output.contains ("clipped (--allow-clipping accepts them)"), ! allowed) << loud.output;
    }
}

// A quiet sine (a third of a 16-bit step) written at 16 bits: rounded without dither it is
// silence, not a pattern of -1 and 0 (an offset of half a step); dithered, the noise sits
// around it without an offset.
TEST_F (RenderFolder, SixteenBitOutputIsRoundedAndDitheredWithoutAnOffset)
{
    // One second of audio at 48 kHz.
    const auto frames = 48000;
    std::vector<float> quiet ((size_t) (2 * frames));
    for (int i = 0; i < frames; ++i)
        quiet[(size_t) i] = quiet[(size_t) (frames + i)] = 1.0e-5f * (float) std::sin (2.0 * 3.141592653589793 * 997.0 * i / rate);
    writeWav (folder.getChildFile ("quiet.wav"), quiet, 2, 32);

    const juce::StringArray transparent { "--set", "HPF On=off", "--set", "LPF On=off", "--set", "EQ Auto Gain=off" };
    // The same input is written without dither and with triangular dither, each checked for a mean
    // offset.
    for (const auto* dither : { "none", "tpdf" })
    {
        SCOPED_TRACE (dither);
        auto arguments = transparent;
        arguments.addArray ({ "quiet.wav", "-o", "out.wav", "--force", "--bit-depth", "16", "--dither", dither });
        const auto run = render (folder, arguments);
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto [written, channels] = readWav (folder.getChildFile ("out.wav"));
        ASSERT_EQ (written.size(), quiet.size());
        double sum = 0.0, errorSquares = 0.0, largest = 0.0;
        for (size_t i = 0; i < written.size(); ++i)
        {
            // Both output and input are measured in 16-bit steps, so the error is what rounding
            // and dither added.
            const auto steps = written[i] * 32768.0, error = steps - quiet[i] * 32768.0;
            sum += steps;
            errorSquares += error * error;
            largest = std::max (largest, std::abs (steps));
        }
        // A mean under 0.02 steps: rounding that always went down would give an offset near half a
        // step.
        EXPECT_LT (std::abs (sum / (double) written.size()), 0.02) << "an offset, in steps";
        if (juce::String (dither) == "none")
            EXPECT_EQ (largest, 0.0) << "a third of a step rounds to silence";
        else
            EXPECT_NEAR (std::sqrt (errorSquares / (double) written.size()), 0.5, 0.02) << "the dither's noise, in steps";
    }

    // Only tpdf and none are accepted; any other word is an argument mistake with exit code 2.
    const auto wrong = render (folder, { "quiet.wav", "-o", "out.wav", "--force", "--dither", "shaped" });
    EXPECT_EQ (wrong.exitCode, 2);
    EXPECT_TRUE (wrong.output.contains ("--dither takes tpdf or none")) << wrong.output;
}

TEST_F (RenderFolder, BadInputsAreToldAndNothingIsWritten)
{
    writeWav (folder.getChildFile ("in.wav"), testNoise (2, 4800, 1, 0.5f), 2, 16);
    // Six channels are refused as an input.
    writeWav (folder.getChildFile ("six.wav"), testNoise (6, 4800, 1, 0.5f), 6, 16);
    // An 8-bit input whose depth would be kept for the output, which cannot be written as 8-bit
    // WAV.
    writeWav (folder.getChildFile ("eight.wav"), testNoise (2, 4800, 1, 0.5f), 2, 8);
    folder.getChildFile ("sub").createDirectory();
    folder.getChildFile ("outs").createDirectory();
    folder.getChildFile ("in.wav").copyFileTo (folder.getChildFile ("sub/in.wav"));
    folder.getChildFile ("text.wav").replaceWithText ("not audio");
    // Must still hold this text at the end: an existing output is never replaced without --force.
    folder.getChildFile ("taken.wav").replaceWithText ("someone's file");

    // Damaged copies: a WAV cut in half, one whose header claims three times its audio, one
    // with an empty data chunk, and a FLAC with a byte changed in a frame.
    juce::MemoryBlock wav;
    folder.getChildFile ("in.wav").loadFileAsData (wav);
    // The first half of the file's bytes only, so the header promises more audio than follows.
    folder.getChildFile ("cut.wav").replaceWithData (wav.getData(), wav.getSize() / 2);
    const auto* bytes = static_cast<const char*> (wav.getData());
    // The four bytes after the first "data" in the file hold the data chunk's size, little-endian;
    // dataSizeAt is their offset.
    const auto dataSizeAt = (size_t) (std::search (bytes, bytes + wav.getSize(), "data", "data" + 4) - bytes) + 4;
    // A copy with the data size replaced, lowest byte first, and cut to keep bytes.
    auto claiming = [&] (juce::uint32 bytes, size_t keep)
    {
        auto copy = wav;
        for (int b = 0; b < 4; ++b)
            copy[dataSizeAt + (size_t) b] = (char) (bytes >> (8 * b));
        copy.setSize (keep);
        return copy;
    };
    // Claims three times the whole file's size while keeping all of it.
    const auto lying = claiming ((juce::uint32) (wav.getSize() * 3), wav.getSize());
    folder.getChildFile ("lying.wav").replaceWithData (lying.getData(), lying.getSize());
    // Claims 0 bytes and keeps the file up to the end of the size field, so the data chunk is
    // empty.
    const auto empty = claiming (0, dataSizeAt + 4);
    folder.getChildFile ("empty.wav").replaceWithData (empty.getData(), empty.getSize());
    // A FLAC made from in.wav by the renderer itself.
    ASSERT_EQ (render (folder, { "in.wav", "-o", "made.flac", "--quiet" }).exitCode, 0);
    juce::MemoryBlock flac;
    folder.getChildFile ("made.flac").loadFileAsData (flac);
    // Flips bits in one byte half-way through the file, damaging a frame of audio rather than the
    // header.
    flac[flac.getSize() / 2] ^= 0x5a;
    folder.getChildFile ("flipped.flac").replaceWithData (flac.getData(), flac.getSize());
    // Removed so that no stray output of this preparation remains among the folder's files.
    folder.getChildFile ("made.flac").deleteFile();

    struct Case
    {
        const char* name;
        juce::StringArray arguments;
        int exitCode;
        const char* message;
    };
    // in.wav holds 4800 frames, 0.100 s at 48 kHz, which is what the cut copy's header claims.
    const Case cases[] {
        { "missing file", { "gone.wav", "-o", "out.wav" }, 1, "no such file" },
        { "text named .wav", { "text.wav", "-o", "out.wav" }, 1, "not a WAV or FLAC file" },
        { "six channels", { "six.wav", "-o", "out.wav" }, 1, "6 channels" },
        { "an 8-bit input kept at its depth", { "eight.wav", "-o", "out.wav" }, 1, "cannot write 8-bit WAV (--bit-depth" },
        { "unknown preset", { "in.wav", "-o", "out.wav", "--preset", "Nope" }, 2, "no preset named \"Nope\"" },
        { "unknown parameter", { "in.wav", "-o", "out.wav", "--set", "Warmth=3" }, 2, "unknown parameter \"Warmth\"" },
        { "not a number", { "in.wav", "-o", "out.wav", "--set", "LMF Gain=loud" }, 2, "\"loud\" is no value for LMF Gain" },
        { "output is the input", { "in.wav", "-o", "in.wav", "--force" }, 1, "would replace the input" },
        { "existing output", { "in.wav", "-o", "taken.wav" }, 1, "exists (--force replaces it)" },
        { "unwritable folder", { "in.wav", "-o", "/proc/out.wav" }, 1, "cannot write into /proc" },
        { "two inputs for one output", { "in.wav", "sub/in.wav", "--out-dir", "outs" }, 2, "would both be written to" },
        { "a WAV cut in half", { "cut.wav", "-o", "out.wav" }, 1, "cut.wav: cut short: its header claims 0:00.100 of audio" },
        { "a WAV whose header claims more", { "lying.wav", "-o", "out.wav", "--loudness", "-20" }, 1, "lying.wav: cut short" },
        { "a WAV without audio", { "empty.wav", "-o", "out.wav" }, 1, "empty.wav: holds no audio" },
        { "a FLAC with a damaged frame", { "flipped.flac", "-o", "out.wav" }, 1, "flipped.flac: damaged:" },
        { "a misspelt option", { "in.wav", "-o", "out.wav", "--loudnes", "-16" }, 2, "unknown option --loudnes, did you mean --loudness?" },
        { "a value for a switch", { "in.wav", "-o", "out.wav", "--force=yes" }, 2, "--force takes no value" },
        { "a misspelt parameter", { "in.wav", "-o", "out.wav", "--set", "LMF Gian=3" }, 2, "did you mean LMF Gain?" },
        { "a misspelt preset", { "in.wav", "-o", "out.wav", "--preset", "Spoken Vocie" }, 2, "did you mean Spoken Voice?" },
        { "a frequency for a gain", { "in.wav", "-o", "out.wav", "--set", "LMF Gain=3 kHz" }, 2, "LMF Gain is in dB, not Hz" },
        { "decibels for a frequency", { "in.wav", "-o", "out.wav", "--set", "HPF Freq=3 dB" }, 2, "HPF Freq is in Hz, not dB" },
        { "a format the output's name contradicts", { "in.wav", "-o", "take.wav", "--format", "flac" }, 2, "disagree" },
        { "a folder without audio", { "outs", "--out-dir", "elsewhere" }, 2, "no WAV or FLAC files in outs" },
        { "a loudness without measuring", { "in.wav", "-o", "out.wav", "--no-measure", "--loudness", "-16" }, 2,
          "--loudness needs the measurement" },
    };

    for (const auto& c : cases)
    {
        // All files and folders, recursively, before each run; an equal count afterwards shows
        // nothing was written, not even a temporary file or an output folder.
        const auto before = folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no);
        const auto run = render (folder, c.arguments);
        EXPECT_EQ (run.exitCode, c.exitCode) << c.name << ": " << run.output;
        EXPECT_TRUE (run.output.contains (c.message)) << c.name << ": " << run.output;
        EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no).size(),
                   before.size())
            << c.name << ": something was written";
    }
    // Refusing an existing output left its contents untouched.
    EXPECT_EQ (folder.getChildFile ("taken.wav").loadFileAsString(), "someone's file");

    // One bad file among good ones: the others are rendered, the exit status tells.
    folder.getChildFile ("outs").createDirectory();
    // A good file and a bad one: the good one is rendered, the bad one writes nothing, and exit
    // code 1 tells of the failure.
    const auto mixed = render (folder, { "in.wav", "text.wav", "--out-dir", "outs" });
    EXPECT_EQ (mixed.exitCode, 1);
    EXPECT_TRUE (folder.getChildFile ("outs/in.wav").existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("outs/text.wav").exists());
}

TEST_F (RenderFolder, CtrlCSigtermOrAClosedTerminalMidFileLeavesNeitherOutputNorTemporaryFile)
{
    // A minute of stereo audio, so there is time to signal the render while it writes.
    writeWav (folder.getChildFile ("long.wav"), testNoise (2, 48000 * 60, 3, 0.5f), 2, 16);
    const auto output = folder.getChildFile ("out.wav");
    // The renderer writes into a hidden file beginning ".out_temp" beside the output before it is
    // renamed; its presence means writing has begun.
    const auto temporaryExists = [&]
    { return ! folder.findChildFiles (juce::File::findFiles, false, ".out_temp*").isEmpty(); };

    for (const auto signal : { SIGTERM, SIGINT, SIGHUP })
    {
        SCOPED_TRACE (signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "SIGHUP");
        // Small blocks make the minute of audio take long enough to be interrupted.
        std::vector<std::string> words { TOVRIN_RENDER, folder.getChildFile ("long.wav").getFullPathName().toStdString(), "-o",
                                         output.getFullPathName().toStdString(), "--block-size", "16", "--quiet" };
        // argv points into the strings of words, which outlive the spawn; posix_spawn needs the
        // array to end with a null pointer.
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back (word.data());
        argv.push_back (nullptr);

        pid_t pid = 0;
        // Path given as it is, not searched for; the environment is passed on from the test
        // process.
        ASSERT_EQ (posix_spawn (&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        // Polls for up to 500 times 10 ms, five seconds, so the signal comes only once the
        // temporary file exists.
        for (int i = 0; i < 500 && ! temporaryExists(); ++i)
            juce::Thread::sleep (10);
        ASSERT_TRUE (temporaryExists()) << "the render did not start writing";

        // After the signal the renderer must end by that very signal, not with an exit status, and
        // leave neither the output nor its temporary file.
        kill (pid, signal);
        int status = 0;
        ASSERT_EQ (waitpid (pid, &status, 0), pid);
        EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == signal);
        EXPECT_FALSE (output.exists());
        EXPECT_FALSE (temporaryExists());
    }
}

// A killed run (SIGKILL, a crash) leaves its temporary file; the next run to the same output
// removes it and says so, but keeps a temporary file that a running render holds, and any file
// not named as the renderer names its temporary files.
TEST_F (RenderFolder, ANextRunRemovesTheTemporaryFilesAKilledRunLeftForItsOutput)
{
    writeWav (folder.getChildFile ("in.wav"), testNoise (2, 4800, 8, 0.5f), 2, 16);
    // Named as the renderer names its temporary files for out.wav, with a hex part; these count as
    // left by killed runs.
    const juce::StringArray abandoned { ".out_temp1a2b3c4d.wav", ".out_temp7.wav" };
    // Each differs in one way from that naming: a non-hex part, no leading dot, another stem,
    // another extension; the last is named correctly but locked.
    const juce::StringArray kept { ".out_tempnot-hex.wav", "out_temp1a2b3c4d.wav", ".other_temp1a2b3c4d.wav",
                                   ".out_temp1a2b3c4d.flac", ".out_temp5e6f.wav" };
    for (const auto& name : abandoned)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("half a render"));
    for (const auto& name : kept)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("not this run's"));

    // The last of the kept ones stands for a render still writing: it holds the file locked.
    const auto held = ::open (folder.getChildFile (kept[kept.size() - 1]).getFullPathName().toRawUTF8(), O_RDONLY);
    ASSERT_GE (held, 0);
    ASSERT_EQ (::flock (held, LOCK_EX), 0);

    const auto run = render (folder, { "in.wav", "-o", "out.wav", "--quiet" });
    ::close (held);
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (folder.getChildFile ("out.wav").existsAsFile());
    for (const auto& name : abandoned)
    {
        EXPECT_FALSE (folder.getChildFile (name).exists()) << name;
        // Each removed file is named in a warning, which --quiet keeps.
        EXPECT_TRUE (run.output.contains ("warning: out.wav: removed " + name)) << run.output;
    }
    for (const auto& name : kept)
        EXPECT_TRUE (folder.getChildFile (name).existsAsFile()) << name;
}

TEST_F (RenderFolder, AFullDiskFailsThatFileOnlyAndLeavesNothingOfIt)
{
    // A limit on the size of files a process may write makes its writes fail as a full disk's
    // do. The long file's output needs 5.8 MB; the short one's 29 kB fits.
    writeWav (folder.getChildFile ("long.wav"), testNoise (2, 48000 * 20, 4, 0.5f), 2, 24);
    writeWav (folder.getChildFile ("short.wav"), testNoise (2, 4800, 5, 0.5f), 2, 24);
    folder.getChildFile ("outs").createDirectory();

    // Run through bash so ulimit can set the file size limit for the renderer alone.
    juce::ChildProcess limited;
    const auto previous = juce::File::getCurrentWorkingDirectory();
    folder.setAsCurrentWorkingDirectory();
    // bash's ulimit -f counts blocks of 1024 bytes, so the limit is 1 MiB: the long output exceeds
    // it and the short one fits. "$0" is the renderer's path, passed after the script; exec makes
    // the renderer's exit code the one reported.
    ASSERT_TRUE (limited.start (juce::StringArray { "bash", "-c", "ulimit -f 1024 && exec \"$0\" long.wav short.wav --out-dir outs --jobs 1",
                                                    TOVRIN_RENDER }));
    const auto output = limited.readAllProcessOutput();
    limited.waitForProcessToFinish (60000);
    previous.setAsCurrentWorkingDirectory();

    // One failed file makes exit code 1 while the other is still written.
    EXPECT_EQ (limited.getExitCode(), 1u) << output;
    EXPECT_TRUE (output.contains ("long.wav: writing failed (is the disk full?)")) << output;
    EXPECT_TRUE (output.contains ("short.wav -> short.wav")) << output;
    EXPECT_TRUE (folder.getChildFile ("outs/short.wav").existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("outs/long.wav").exists());
    // Exactly one visible file in the output folder: the short one.
    EXPECT_EQ (folder.getChildFile ("outs").getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "*"), 1);
    // No hidden file left, so the temporary file of the failed output was removed.
    EXPECT_TRUE (folder.getChildFile ("outs").findChildFiles (juce::File::findFiles, false, ".*").isEmpty()) << "a temporary file stayed";
}

TEST_F (RenderFolder, TailAddsTheRingOutAfterTheSameSamples)
{
    writeWav (folder.getChildFile ("in.wav"), testNoise (2, 24000, 6, 0.5f), 2, 32);
    // Everything active plus HQ, so the output has both latency and filters that ring on.
    auto arguments = asSetArguments (everythingActive());
    arguments.addArray ({ "--set", "HQ=on", "in.wav" });

    auto plain = arguments, tailed = arguments;
    plain.addArray ({ "-o", "plain.wav" });
    tailed.addArray ({ "-o", "tailed.wav", "--tail" });
    ASSERT_EQ (render (folder, plain).exitCode, 0);
    ASSERT_EQ (render (folder, tailed).exitCode, 0);

    const auto [withoutTail, channels] = readWav (folder.getChildFile ("plain.wav"));
    const auto withTail = readWav (folder.getChildFile ("tailed.wav")).first;
    // --tail adds 3 s, 144000 frames at 48 kHz, the tail length the VST3 reports to its host.
    const auto frames = withoutTail.size() / 2, tailFrames = (size_t) (3.0 * rate);
    ASSERT_EQ (frames, (size_t) 24000);
    ASSERT_EQ (withTail.size(), 2 * (frames + tailFrames)) << "three seconds more";

    for (size_t ch = 0; ch < 2; ++ch)
    {
        // Channel-major: the tailed file's channel ch starts at ch times its longer length.
        const auto* begin = withTail.data() + ch * (frames + tailFrames);
        // The tail only appends: the first 24000 frames equal the plain render's.
        EXPECT_TRUE (std::equal (begin, begin + frames, withoutTail.data() + ch * frames)) << "the same samples first";
        // The first 480 frames of the tail, 10 ms, must hold some sound; all zeros would mean
        // silence was appended rather than the plug-in run on.
        const auto ringOut = std::accumulate (begin + frames, begin + frames + 480, 0.0f,
                                              [] (float sum, float sample) { return sum + std::abs (sample); });
        EXPECT_GT (ringOut, 1.0e-3f) << "the filters ring on after the input ends";
    }
}

TEST_F (RenderFolder, ParallelRendersAreBitIdenticalToSerialOnes)
{
    juce::StringArray inputs;
    for (int i = 0; i < 4; ++i)
    {
        // Four files of their own noise, seeds 20 to 23.
        writeWav (folder.getChildFile ("in" + juce::String (i) + ".wav"), testNoise (2, 40000, 20 + (unsigned) i, 0.5f), 2, 24);
        inputs.add ("in" + juce::String (i) + ".wav");
    }
    for (const auto* name : { "serial", "parallel" })
        folder.getChildFile (name).createDirectory();

    auto serial = asSetArguments (everythingActive());
    serial.addArray (inputs);
    auto parallel = serial;
    // Same settings and inputs; only the number of jobs and the output folder differ.
    serial.addArray ({ "--out-dir", "serial", "--jobs", "1" });
    parallel.addArray ({ "--out-dir", "parallel", "--jobs", "4" });
    ASSERT_EQ (render (folder, serial).exitCode, 0);
    ASSERT_EQ (render (folder, parallel).exitCode, 0);

    for (const auto& input : inputs)
    {
        juce::MemoryBlock one, other;
        ASSERT_TRUE (folder.getChildFile ("serial/" + input).loadFileAsData (one));
        ASSERT_TRUE (folder.getChildFile ("parallel/" + input).loadFileAsData (other));
        // Whole files compared byte for byte, header included.
        EXPECT_EQ (one, other) << input;
    }
}

TEST_F (RenderFolder, WithStaticSettingsTheBlockSizeChangesNothing)
{
    writeWav (folder.getChildFile ("in.wav"), testNoise (2, 50000, 9, 0.5f), 2, 32);
    auto settings = everythingActive();
    settings.push_back ({ "ms_bypass", "0" });
    settings.push_back ({ "hq", "1" });

    std::vector<std::vector<float>> outputs;
    // 64 divides none evenly into 50000 frames, 1000 does and 4096 does not, so partial last
    // blocks and different splits are all covered.
    for (const auto* blockSize : { "64", "1000", "4096" })
    {
        auto arguments = asSetArguments (settings);
        arguments.addArray ({ "in.wav", "-o", juce::String ("out") + blockSize + ".wav", "--block-size", blockSize });
        const auto run = render (folder, arguments);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        outputs.push_back (readWav (folder.getChildFile (juce::String ("out") + blockSize + ".wav")).first);
    }
    // 2 x 50000 samples: as long as the input, HQ's latency taken off.
    EXPECT_EQ (outputs[0].size(), (size_t) 100000) << "as long as the input, HQ's latency taken off";
    EXPECT_EQ (outputs[0], outputs[1]);
    EXPECT_EQ (outputs[0], outputs[2]);
}

TEST_F (RenderFolder, MeasuresLoudnessAndBringsTheOutputToATarget)
{
    // A 1 kHz sine at -23 dBFS on both channels measures -23.0 LUFS; in mono, -26.0 LUFS alone
    // and -23.0 LUFS as dual mono.
    constexpr int seconds = 10;
    // Ten seconds of stereo, channel-major like the other signals.
    std::vector<float> sine ((size_t) (2 * 48000 * seconds));
    // About 0.0708 of full scale.
    const auto amplitude = juce::Decibels::decibelsToGain (-23.0f);
    for (size_t i = 0; i < sine.size() / 2; ++i)
        sine[i] = sine[i + sine.size() / 2] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (double) i / rate);
    writeWav (folder.getChildFile ("sine.wav"), sine, 2, 32);
    // The first half of the channel-major vector is the left channel alone: the same sine, written
    // as mono.
    writeWav (folder.getChildFile ("mono.wav"), std::vector<float> (sine.begin(), sine.begin() + (long) sine.size() / 2), 1, 24);
    // Drum-like hits: decaying noise bursts, their top end falling from 10 kHz as a recording's.
    std::vector<float> drums (sine.size());
    // A fixed seed, so the drums are the same in every run.
    juce::Random random (5);
    float low = 0.0f, lower = 0.0f;
    for (size_t i = 0; i < drums.size() / 2; ++i)
    {
        // A hit every 12000 samples (four a second at 48 kHz) decaying with a time constant of
        // 4000 samples, over a floor of 0.05.
        const auto envelope = std::exp (-(float) (i % 12000) / 4000.0f) + 0.05f;
        // Two one-pole low-passes of the same coefficient in a row, so the noise loses its highs.
        low += 0.73f * (0.5f * envelope * (random.nextFloat() * 2.0f - 1.0f) - low);
        lower += 0.73f * (low - lower);
        drums[i] = drums[i + drums.size() / 2] = lower;
    }
    writeWav (folder.getChildFile ("drums.wav"), drums, 2, 24);
    writeWav (folder.getChildFile ("silence.wav"), std::vector<float> (sine.size(), 0.0f), 2, 24);
    // The first 4800 samples of the sine, which writeWav splits over two channels: far too short
    // to measure.
    writeWav (folder.getChildFile ("short.wav"), std::vector<float> (sine.begin(), sine.begin() + 4800), 2, 24);

    // The number between a label and a unit: from ": in -23.0 LUFS", the label ": in" and unit "
    // LUFS" give -23.0.
    auto figure = [] (const juce::String& text, const char* label, const char* unit)
    { return text.fromFirstOccurrenceOf (label, false, false).trim().upToFirstOccurrenceOf (unit, false, false).getDoubleValue(); };
    const auto transparent = juce::StringArray { "--set", "HPF On=off", "--set", "LPF On=off", "--set", "EQ Auto Gain=off" };

    // By default the renderer measures and reports the input's loudness.
    const auto plain = render (folder, { "sine.wav", "-o", "plain.wav" });
    ASSERT_EQ (plain.exitCode, 0) << plain.output;
    EXPECT_NEAR (figure (plain.output, ": in", " LUFS"), -23.0, 0.1) << plain.output;

    const auto unmeasured = render (folder, { "sine.wav", "-o", "unmeasured.wav", "--no-measure" });
    ASSERT_EQ (unmeasured.exitCode, 0) << unmeasured.output;
    EXPECT_FALSE (unmeasured.output.contains ("LUFS")) << unmeasured.output;
    // Measuring does not change the audio: the unmeasured file is identical to the measured one.
    EXPECT_TRUE (folder.getChildFile ("unmeasured.wav").hasIdenticalContentTo (folder.getChildFile ("plain.wav")));

    struct Case
    {
        // Describes the case in failure messages.
        const char* name;
        juce::StringArray arguments;
        // 0 when the target is reached, 1 when it cannot be.
        int exitCode;
        /** The loudness reached (within 0.1 LU), or missed (below it) when the file fails. */
        double targetLufs, truePeakAtMost;
        // A text the output must contain.
        const char* told;
    };
    // A failing case must fall more than 0.1 LU short of its target; the two cases with a target
    // of 0.0 skip the loudness checks. A sine at -0.5 LUFS in stereo would peak at -0.5 dBFS,
    // above the -1 dBTP ceiling, so the ceiling holds it down; with no ceiling its peak is only
    // bounded by 3.0.
    const Case cases[] {
        { "a target reached under the ceiling", { "sine.wav", "--loudness", "-16" }, 0, -16.0, -1.0 + 0.1, "ceiling -1.0 dBTP" },
        { "drums brought up, their peaks held", { "drums.wav", "--loudness", "-9", "--bit-depth", "16" }, 0, -9.0, -1.0 + 0.1, "; 0 samples clipped" },
        { "a lower ceiling", { "drums.wav", "--loudness", "-14", "--true-peak", "-3" }, 0, -14.0, -3.0 + 0.1, "ceiling -3.0 dBTP" },
        { "drums turned down, their peaks still over", { "drums.wav", "--loudness", "-9", "--set", "SSL Output Gain=12" }, 0, -9.0,
          -1.0 + 0.1, "ceiling -1.0 dBTP" },
        { "a target the ceiling holds down", { "sine.wav", "--loudness", "-0.5" }, 1, -0.5, -1.0 + 0.1, "the true-peak ceiling holds it down" },
        { "no ceiling: over -1 dBTP is told", { "sine.wav", "--loudness", "-0.5", "--true-peak", "off" }, 0, -0.5, 3.0, "warning: out.wav: true peak" },
        { "mono as dual mono", { "mono.wav", "--loudness", "-16", "--dual-mono" }, 0, -16.0, -1.0 + 0.1, "in -23.0 LUFS" },
        { "mono alone", { "mono.wav", "--loudness", "-16" }, 0, -16.0, -1.0 + 0.1, "in -26.0 LUFS" },
        { "silence", { "silence.wav", "--loudness", "-16" }, 1, 0.0, 0.0, "too short or too quiet to measure" },
        { "a tenth of a second", { "short.wav", "--loudness", "-16" }, 1, 0.0, 0.0, "too short or too quiet to measure" },
    };
    for (const auto& c : cases)
    {
        auto arguments = c.arguments;
        // Every case writes out.wav, replacing the last case's.
        arguments.addArray ({ "-o", "out.wav", "--force" });
        arguments.addArray (transparent);
        const auto run = render (folder, arguments);
        EXPECT_EQ (run.exitCode, c.exitCode) << c.name << ": " << run.output;
        EXPECT_TRUE (run.output.contains (c.told)) << c.name << ": " << run.output;
        // A file is written even when the target is missed or the input is too quiet to measure.
        EXPECT_TRUE (folder.getChildFile ("out.wav").existsAsFile()) << c.name;
        if (c.targetLufs == 0.0)
            continue;
        // Takes the output part of the result line, which continues "; out" with the loudness in
        // LUFS and then the true peak in dBTP.
        const auto out = run.output.fromFirstOccurrenceOf ("; out ", false, false);
        const auto lufs = out.upToFirstOccurrenceOf (" LUFS", false, false).getDoubleValue();
        if (c.exitCode == 0)
            EXPECT_NEAR (lufs, c.targetLufs, 0.1) << c.name << ": " << run.output;
        else
            EXPECT_LT (lufs, c.targetLufs - 0.1) << c.name << ": " << run.output;
        // The true peak is the number between "LUFS, " and " dBTP".
        EXPECT_LE (figure (out, "LUFS, ", " dBTP"), c.truePeakAtMost) << c.name << ": " << run.output;
    }
}

namespace
{
/** What a terminal of `width` columns shows of the output: the text of each line written, and
    how many characters were written past its last column (which would wrap). */
struct Screen
{
    // The text written on each line, including any bar text that a carriage return drew over.
    juce::StringArray lines;
    // Characters written in or beyond the last column.
    int overflow = 0;
};

Screen show (const juce::String& output, int width)
{
    Screen screen;
    juce::String line;
    int column = 0;
    // Goes through the output character by character, tracking the cursor's column.
    for (auto p = output.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c == '\033')
        {
            // A control sequence: ESC [ digits letter.
            while (! p.isEmpty() && ! juce::CharacterFunctions::isLetter (*p))
                ++p;
            if (! p.isEmpty())
                ++p;
        }
        else if (c == '\r')
            column = 0;
        else if (c == '\n')
        {
            // A newline ends the line and starts the next at column 0.
            screen.lines.add (line);
            line.clear();
            column = 0;
        }
        else
        {
            line += juce::String::charToString (c);
            // The last column counts as overflow too: with a width of 40, the 40th character of a
            // line is counted.
            if (++column > width - 1)
                ++screen.overflow;
        }
    }
    return screen;
}

/** Runs the command on a pseudo-terminal of `columns` columns; `then` runs in the same shell
    while it renders. */
juce::String onTerminal (const juce::File& folder, int columns, const juce::String& command, const juce::String& then = {})
{
    // Sets the pseudo-terminal's width first; with a then part the command runs in the background,
    // then runs, and wait keeps the shell until the render ends, so $! in then is the render's
    // process.
    const auto script = "stty cols " + juce::String (columns) + "; " + command + (then.isEmpty() ? juce::String() : " & " + then + "; wait");
    juce::ChildProcess terminal;
    const auto previous = juce::File::getCurrentWorkingDirectory();
    folder.setAsCurrentWorkingDirectory();
    // script gives the command a pseudo-terminal and discards its own record to /dev/null; what is
    // read back is what the terminal received, each newline as a carriage return followed by it,
    // which show reads as a return and a new line.
    const auto started = terminal.start (juce::StringArray { "script", "-qec", script, "/dev/null" });
    previous.setAsCurrentWorkingDirectory();
    if (! started)
        return {};
    const auto output = terminal.readAllProcessOutput();
    terminal.waitForProcessToFinish (120000);
    return output;
}
} // namespace

TEST_F (RenderFolder, ShowsProgressOnATerminalOnly)
{
    // Two seconds of audio.
    writeWav (folder.getChildFile ("in.wav"), testNoise (2, 96000, 2, 0.5f), 2, 16);

    // On a terminal of 80 columns the result line appears.
    const auto shown = show (onTerminal (folder, 80, juce::String (TOVRIN_RENDER) + " in.wav -o a.wav"), 80);
    EXPECT_TRUE (shown.lines.joinIntoString ("\n").contains ("in.wav -> a.wav: in ")) << shown.lines.joinIntoString ("\n");

    const auto piped = render (folder, { "in.wav", "-o", "b.wav" });
    // With output going to a pipe, no bar is drawn: no bracket appears at all, but the result line
    // does.
    EXPECT_FALSE (piped.output.contains ("[")) << piped.output;
    EXPECT_TRUE (piped.output.contains ("in.wav -> b.wav")) << piped.output;
    // --quiet prints nothing for a successful render.
    EXPECT_TRUE (render (folder, { "in.wav", "-o", "c.wav", "--quiet" }).output.isEmpty());
}

TEST_F (RenderFolder, EveryLineFitsTheTerminalWhateverItsWidthAndNames)
{
    // Long names, results long enough to wrap, a failure, and files slow enough for bars.
    const auto longName = juce::String ("an-episode-with-a-name-far-longer-than-any-terminal-is-wide-recorded-on-a-tuesday-evening.wav");
    // A minute of audio under a name longer than 80 columns, so names must be shortened and bars
    // drawn long enough to see.
    writeWav (folder.getChildFile (longName), testNoise (2, 48000 * 60, 3, 0.3f), 2, 24);
    writeWav (folder.getChildFile ("short.wav"), testNoise (2, 48000 * 20, 4, 0.3f), 2, 24);
    folder.getChildFile ("broken.wav").replaceWithText ("not audio");
    // One job renders the files one after another in the order given: the long one, the broken
    // one, then the short one.
    const auto command = juce::String (TOVRIN_RENDER) + " '" + longName + "' broken.wav short.wav --out-dir out --force --jobs 1 --loudness -16";

    for (const auto width : { 40, 80, 200 })
    {
        const auto shown = show (onTerminal (folder, width, command), width);
        const auto text = shown.lines.joinIntoString ("\n");
        // Nothing ever reaches the last column, whatever the width.
        EXPECT_EQ (shown.overflow, 0) << width << " columns:\n" << text;
        EXPECT_TRUE (text.contains ("[#")) << width << " columns: a bar drawn\n" << text;
        EXPECT_TRUE (text.contains ("short.wav -> short.wav:")) << text;
        // The summary counts rendered and failed files.
        EXPECT_TRUE (text.contains ("2 of 3 files rendered, 1 failed")) << text;
        // Each file's result once: the bars were drawn over, not written below each other.
        EXPECT_EQ (std::count_if (shown.lines.begin(), shown.lines.end(), [] (const auto& line) { return line.startsWith ("short.wav -> short.wav:"); }),
                   1) << text;
    }

    // A window made narrower while the first file renders (a minute of audio, over a second):
    // what comes after fits the new width.
    const auto resized = onTerminal (folder, 200, command, "sleep 0.5; stty cols 40; kill -WINCH $!");
    // Only output after the broken file's failure, which comes once the long file is done, is
    // checked against the new width of 40.
    const auto after = show (resized.fromFirstOccurrenceOf ("broken.wav: failed", false, false), 40);
    EXPECT_TRUE (after.lines.joinIntoString ("\n").contains ("short.wav -> short.wav:")) << resized;
    EXPECT_EQ (after.overflow, 0) << after.lines.joinIntoString ("\n");
}

#endif

// The built VST3 treated as demanding hosts and plug-in validators treat it: lifecycles,
// layouts, sample rates, block sizes, automation, signals at the extremes, state and editor.
#include "host/HostHelpers.h"
#include "support/TestNoise.h"

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <random>
#include <thread>

using namespace host;

namespace
{
// Rates run from 8 kHz to 384 kHz. The all-rates test pairs each rate with a block size by index
// modulo six, so 192000 gets blockSizes[0] = 1 and 384000 gets blockSizes[1] = 2.
const double sampleRates[] = { 8000, 22050, 44100, 48000, 88200, 96000, 192000, 384000 };
const int blockSizes[] = { 1, 2, 7, 64, 512, 4096 };

/** Signals a host may send, channel-major, each a quarter of a second long. */
std::vector<std::pair<const char*, std::vector<float>>> testSignals (int channels, double sampleRate)
{
    // A quarter second truncated to whole frames: at 22050 Hz, n = 5512.
    const auto n = (int) (sampleRate / 4);
    std::vector<std::pair<const char*, std::vector<float>>> signals;
    signals.push_back ({ "silence", std::vector<float> ((size_t) (channels * n), 0.0f) });
    signals.push_back ({ "full-scale noise", testNoise (channels, n, 11, 1.0f) });
    signals.push_back ({ "DC", std::vector<float> ((size_t) (channels * n), 1.0f) });

    std::vector<float> impulses ((size_t) (channels * n), 0.0f);
    // The spacing runs over the whole channel-major vector, not per channel, so impulse positions
    // continue across the channel boundary.
    for (size_t i = 0; i < impulses.size(); i += 997)
        impulses[i] = 1.0f;
    signals.push_back ({ "impulses", impulses });

    std::vector<float> hot = testNoise (channels, n, 12, 1.0f);
    // The stride is odd, so the index parity alternates and the peaks alternate in sign: 0 gives
    // +2, 331 gives -2, 662 gives +2.
    for (size_t i = 0; i < hot.size(); i += 331)
        hot[i] = (i % 2 == 0) ? 2.0f : -2.0f; // +6 dBFS peaks
    signals.push_back ({ "+6 dBFS peaks", hot });

    std::vector<float> sweep ((size_t) (channels * n));
    double phase = 0;
    for (int i = 0; i < n; ++i)
    {
        // The frequency is exponential in the sample index: i = 0 gives 20 Hz, and i near n
        // approaches 20 * 1000 = 20 kHz.
        const auto frequency = 20.0 * std::pow (1000.0, (double) i / n); // 20 Hz to 20 kHz
        // The phase is accumulated rather than computed from time, so frequency changes leave no
        // jumps. The frequency is capped at 0.49 of the rate, which is 3920 Hz at 8 kHz.
        phase += juce::MathConstants<double>::twoPi * std::min (frequency, 0.49 * sampleRate) / sampleRate;
        for (int ch = 0; ch < channels; ++ch)
            sweep[(size_t) (ch * n + i)] = (float) std::sin (phase);
    }
    signals.push_back ({ "sine sweep", sweep });
    return signals;
}

/** Every parameter at its minimum, or at its maximum, with every module active. */
void setExtremes (juce::AudioPluginInstance& plugin, bool maximum)
{
    // Parameters are set by index, so only the first std::size (expected::parameters) host
    // parameters change, and their order must match expected::parameters.
    for (int i = 0; i < (int) std::size (expected::parameters); ++i)
        plugin.getParameters()[i]->setValueNotifyingHost (maximum ? 1.0f : 0.0f);
    // This is applied after the loop, so these three settings override whatever value the extreme
    // gave them.
    applyThroughHost (plugin, { { "fet_bypass", "0" }, { "ds_bypass", "0" }, { "ms_bypass", "0" } });
}

/** Processes channel-major samples with block sizes taken in turn from a list. */
void processVarying (juce::AudioPluginInstance& plugin, std::vector<float>& samples, int channels,
                     const std::vector<int>& sizes)
{
    // Channel-major layout: channel ch starts at ch * numSamples.
    const auto numSamples = (int) samples.size() / channels;
    std::vector<float*> pointers;
    for (int ch = 0; ch < channels; ++ch)
        pointers.push_back (samples.data() + ch * numSamples);

    juce::MidiBuffer midi;
    size_t turn = 0;
    for (int start = 0; start < numSamples;)
    {
        // Sizes are used cyclically and the last block is cut to what remains. With 1000 frames
        // and { 512 }, the blocks are 512 then 488.
        const auto length = std::min (sizes[turn++ % sizes.size()], numSamples - start);
        // The buffer refers to the caller's memory at an offset, so processing happens in place
        // and the output replaces the input in samples.
        juce::AudioBuffer<float> block (pointers.data(), channels, start, length);
        plugin.processBlock (block, midi);
        start += length;
    }
}

bool allFinite (const std::vector<float>& samples)
{
    // A single NaN or infinity anywhere makes this false.
    return std::all_of (samples.begin(), samples.end(), [] (float x) { return std::isfinite (x); });
}

float peakDb (const std::vector<float>& samples)
{
    float peak = 0.0f;
    for (const auto x : samples)
        peak = std::max (peak, std::abs (x));
    // A silent vector has peak 0 and reports the -200 dB floor.
    return juce::Decibels::gainToDecibels (peak, -200.0f);
}
} // namespace

TEST (Validation, InstancesComeAndGoAndLiveSideBySide)
{
    // Twenty instances in sequence, each created, prepared, run for two blocks and released.
    for (int i = 0; i < 20; ++i)
    {
        auto plugin = loadPlugin();
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (48000.0, 512);
        auto samples = testNoise (2, 1024, (std::uint32_t) i, 0.5f);
        processVarying (*plugin, samples, 2, { 512 });
        plugin->releaseResources();
    }

    // Then four instances are alive at once. Even indices get maxima and odd ones minima, and
    // extremes are set before prepareToPlay.
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;
    for (int i = 0; i < 4; ++i)
    {
        plugins.push_back (loadPlugin (44100.0, 256));
        ASSERT_NE (plugins.back(), nullptr);
        setExtremes (*plugins.back(), i % 2 == 0);
        plugins.back()->prepareToPlay (44100.0, 256);
    }
    for (int round = 0; round < 10; ++round)
        for (auto& plugin : plugins)
        {
            // The seed depends only on the round, so all four instances get the same input in a
            // round.
            auto samples = testNoise (2, 256, (std::uint32_t) round, 1.0f);
            processVarying (*plugin, samples, 2, { 256 });
            EXPECT_TRUE (allFinite (samples));
        }
}

TEST (Validation, EverySignalStaysFiniteAtEveryRateBlockSizeLayoutAndExtreme)
{
    int runs = 0;
    // Stereo, then mono, each on its own instance.
    for (const auto channels : { 2, 1 })
    {
        auto plugin = loadPlugin();
        ASSERT_NE (plugin, nullptr);
        useChannels (*plugin, channels);

        for (size_t r = 0; r < std::size (sampleRates); ++r)
        {
            const auto rate = sampleRates[r];
            const auto announced = blockSizes[r % std::size (blockSizes)];
            for (const bool maximum : { false, true })
            {
                setExtremes (*plugin, maximum);
                // The announced size is raised to at least 64. For example, 192000 Hz announces 1
                // but is prepared for 64.
                plugin->prepareToPlay (rate, std::max (announced, 64));

                // Blocks at and below the announced size, varying from block to block.
                const std::vector<int> sizes { std::max (announced, 64), 1, 7, std::max (announced, 64) / 2 + 1, 2 };
                // Sizes stay at or below the prepared size: 96000 Hz pairs with 4096, giving {
                // 4096, 1, 7, 2049, 2 }. The plug-in is not reset between signals, so each signal
                // starts from the state the previous one left.
                for (auto& [name, samples] : testSignals (channels, rate))
                {
                    processVarying (*plugin, samples, channels, sizes);
                    EXPECT_TRUE (allFinite (samples)) << name << " at " << rate << " Hz, " << channels << " channel(s), "
                                                      << (maximum ? "maxima" : "minima");
                    ++runs;
                }
                // Releasing after each extreme makes the next prepareToPlay start from a released
                // instance.
                plugin->releaseResources();
            }
        }
    }
    // The count is 2 layouts × 8 rates × 2 extremes × 6 signals = 192 when every pass runs.
    RecordProperty ("runs", runs);
}

TEST (Validation, EveryBlockSizeFromOneSampleUp)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    applyThroughHost (*plugin, everythingActive());
    // This follows everythingActive(), so ms_bypass is off whatever that set gave it.
    applyThroughHost (*plugin, { { "ms_bypass", "0" } });

    for (const auto size : blockSizes)
    {
        plugin->prepareToPlay (96000.0, size);
        // Each size gets at least 4096 frames, or eight blocks: 4096 gets 32768 frames.
        auto samples = testNoise (2, std::max (size * 8, 4096), 3, 1.0f);
        processVarying (*plugin, samples, 2, { size });
        EXPECT_TRUE (allFinite (samples)) << size;
    }
}

TEST (Validation, RandomAutomationEveryBlockKeepsTheOutputFinite)
{
    struct Case
    {
        double rate;
        int interval;
    };
    // The one-sample case at 48000 Hz makes 96000 single-sample blocks, each with new parameter
    // values.
    for (const auto& c : { Case { 44100, 32 }, Case { 48000, 1 }, Case { 96000, 32 }, Case { 192000, 32 } })
    {
        auto plugin = loadPlugin (c.rate, c.interval);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (c.rate, c.interval);

        std::mt19937 random (5);
        std::uniform_real_distribution<float> position (0.0f, 1.0f);
        auto& parameters = plugin->getParameters();
        // Integer division: 44100 × 2 / 32 gives 2756 blocks.
        const auto blocks = (int) (c.rate * 2.0) / c.interval; // two seconds of audio
        float peak = -200.0f;

        for (int block = 0; block < blocks; ++block)
        {
            for (int i = 0; i < (int) std::size (expected::parameters); ++i)
            {
                const auto p = position (random);
                // Draws below 0.1 snap to 0 and draws above 0.9 snap to 1, so about a fifth of the
                // values land exactly on an end.
                parameters[i]->setValueNotifyingHost (p < 0.1f ? 0.0f : p > 0.9f ? 1.0f : p);
            }
            // chain_order steps through six normalised positions, 0, 0.2, … 1.0, repeating every
            // six blocks.
            hostParameter (*plugin, "chain_order")->setValueNotifyingHost ((float) (block % 6) / 5.0f);

            auto samples = testNoise (2, c.interval, (std::uint32_t) block, 1.0f);
            processVarying (*plugin, samples, 2, { c.interval });
            // ASSERT ends the test at the first block with a non-finite sample.
            ASSERT_TRUE (allFinite (samples)) << c.rate << " Hz, block " << block;
            peak = std::max (peak, peakDb (samples));
        }
        // The property is named from the case, for example peakDb_44100_32.
        RecordProperty (("peakDb_" + std::to_string ((int) c.rate) + "_" + std::to_string (c.interval)).c_str(),
                        std::to_string (peak));
    }
}

TEST (Validation, StateRoundTripsAndRestoresWhileAudioRuns)
{
    std::mt19937 random (17);
    std::uniform_real_distribution<float> position (0.0f, 1.0f);

    auto source = loadPlugin();
    auto target = loadPlugin();
    ASSERT_NE (source, nullptr);
    ASSERT_NE (target, nullptr);
    target->prepareToPlay (48000.0, 128);

    std::atomic<bool> running { true };
    // This thread processes target continuously while the main thread below calls
    // setStateInformation and getStateInformation on the same instance.
    std::thread audio ([&]
    {
        std::uint32_t seed = 0;
        while (running)
        {
            auto samples = testNoise (2, 128, seed++, 0.5f);
            processVarying (*target, samples, 2, { 128 });
        }
    });

    for (int round = 0; round < 50; ++round)
    {
        for (int i = 0; i < (int) std::size (expected::parameters); ++i)
            source->getParameters()[i]->setValueNotifyingHost (position (random));
        juce::MemoryBlock state;
        source->getStateInformation (state);
        target->setStateInformation (state.getData(), (int) state.getSize());

        juce::MemoryBlock copy;
        target->getStateInformation (copy);
        auto fresh = loadPlugin();
        // A new instance loads target's saved state, so the check below compares target against
        // its own round trip, not against source.
        fresh->setStateInformation (copy.getData(), (int) copy.getSize());
        for (int i = 0; i < (int) std::size (expected::parameters); ++i)
            ASSERT_NEAR (fresh->getParameters()[i]->getValue(), target->getParameters()[i]->getValue(), 1.0e-6f)
                << expected::parameters[i].id;
    }

    running = false;
    audio.join();
}

TEST (Validation, ListedProgramsHaveNames)
{
    // JUCE's host shows program lists only with a program-change parameter, so the plug-in's
    // unit information is asked directly, as Steinberg's validator does.
    struct UnitInfoReader : juce::ExtensionsVisitor
    {
        // The value -1 remains when the component has no IUnitInfo, which distinguishes that case
        // from zero lists.
        int lists = -1;
        juce::String firstName;

        void visitVST3Client (const VST3Client& client) override
        {
            Steinberg::FUnknownPtr<Steinberg::Vst::IUnitInfo> info (client.getIComponentPtr());
            if (info == nullptr)
                return;

            lists = info->getProgramListCount();
            Steinberg::Vst::ProgramListInfo list {};
            Steinberg::Vst::String128 name {};
            // Only the name of the first program in the first list is read. It stays empty unless
            // both calls succeed.
            if (lists > 0 && info->getProgramListInfo (0, list) == Steinberg::kResultOk
                && info->getProgramName (list.id, 0, name) == Steinberg::kResultOk)
                firstName = juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name)));
        }
    } reader;

    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    plugin->getExtensions (reader);
    ASSERT_EQ (reader.lists, 1);
    EXPECT_EQ (reader.firstName, "Default");
}

TEST (Validation, EditorClosedWithTheSaveDialogOpen)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);

    // Three rounds, each with a new editor on the same instance.
    for (int round = 0; round < 3; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (0);
        editor->setVisible (true);
        // The click position below depends on the editor reaching a width of 1240.
        ASSERT_TRUE (pumpUntil ([&] { return editor->getWidth() == 1240; }, 3000));
        editor->toFront (true);
        // With a predicate that is never true, pumpUntil just runs the message loop for the given
        // milliseconds. The click then lands at the centre of the button: 1186 + 42 / 2 = 1207 and
        // 12 + 24 / 2 = 24.
        pumpUntil ([] { return false; }, 300);

        // The "Save" button sits at (1186, 12, 42, 24) in the plug-in's window.
        clickAt (editor->getScreenPosition() + juce::Point<int> (1207, 24));
        pumpUntil ([] { return false; }, 300);
        // The editor is closed after the click has had 300 ms of message loop to open its dialog.
        closeEditor (*plugin, editor);
        pumpUntil ([] { return false; }, 200);
    }
}

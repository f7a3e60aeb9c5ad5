// Loads each built plug-in (the VST3 bundle, and the LV2 bundle where it is built) through
// JUCE's own hosting of its format, the way a DAW does. One table of formats serves every test
// that applies to both.
#include "host/HostHelpers.h"
#include "support/BusLayoutCases.h"
#include "support/ChannelMajor.h"
#include "support/CompressorCurve.h"
#include "support/Ducking.h"
#include "support/ExpectedParameters.h"
#include "support/Signals.h"
#include "support/TestNoise.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pluginterfaces/base/ipluginbase.h>

#include <random>
#include <thread>

using namespace host;

namespace
{

/** Big-endian 32-bit word of a class identifier. */
juce::uint32 word (const Steinberg::TUID cid, int index)
{
    const auto* b = reinterpret_cast<const juce::uint8*> (cid) + 4 * index;
    return (juce::uint32 (b[0]) << 24) | (juce::uint32 (b[1]) << 16) | (juce::uint32 (b[2]) << 8) | b[3];
}

struct Render
{
    int channels = 2;
    double sampleRate = 48000.0;
    int blockSize = 256;
    int numSamples = 8192;
    std::uint32_t seed = 5;
    Settings settings;
};

std::vector<float> renderThroughHost (const HostedFormat& format, const Render& r)
{
    auto plugin = loadPlugin (format, r.sampleRate, r.blockSize);
    if (plugin == nullptr)
        return {};
    useChannels (*plugin, r.channels);
    applyThroughHost (*plugin, r.settings);
    plugin->prepareToPlay (r.sampleRate, r.blockSize);

    auto samples = testNoise (r.channels, r.numSamples, r.seed, 0.8f);
    processChannelMajor (*plugin, samples, r.channels, r.blockSize);
    plugin->releaseResources();
    return samples;
}

/** The same render by the processor linked into a separate program. */
std::vector<float> renderByReference (const Render& r)
{
    const auto out = juce::File::createTempFile ("reference.raw");
    juce::StringArray args { TOVRIN_REFERENCE_RENDER, out.getFullPathName(), juce::String (r.channels),
                             juce::String (r.sampleRate), juce::String (r.blockSize), juce::String (r.numSamples),
                             juce::String (r.seed) };
    for (const auto& [id, text] : r.settings)
        args.add (id + "=" + text);

    juce::ChildProcess child;
    if (! child.start (args) || ! child.waitForProcessToFinish (60000) || child.getExitCode() != 0)
        return {};

    juce::MemoryBlock data;
    out.loadFileAsData (data);
    out.deleteFile();
    std::vector<float> samples (data.getSize() / sizeof (float));
    std::memcpy (samples.data(), data.getData(), samples.size() * sizeof (float));
    return samples;
}


/** A random position whose value lies on the parameter's step grid, so the plug-in keeps it as set. */
float randomPositionOnTheGrid (const HostedFormat& format, const expected::ParameterRow& row, std::mt19937& random)
{
    const auto steps = (int) std::lround ((row.max - row.min) / row.step);
    const auto value = row.min + row.step * (float) std::uniform_int_distribution<int> (0, steps) (random);
    return hostPosition (format, row, value);
}
} // namespace

class Host : public testing::TestWithParam<const HostedFormat*>
{
protected:
    const HostedFormat& format() const { return *GetParam(); }
    std::unique_ptr<juce::AudioPluginInstance> load (double rate = 48000.0, int block = 512) const
    {
        return loadPlugin (format(), rate, block);
    }
};

INSTANTIATE_TEST_SUITE_P (Formats, Host, testing::ValuesIn (builtFormats()),
                          [] (const auto& info) { return std::string (info.param->name); });

TEST_P (Host, FindsOneAudioEffectWithItsIdentity)
{
    ASSERT_TRUE (format().bundle.isDirectory()) << format().bundle.getFullPathName();

    const auto types = describeBundle (format());
    ASSERT_EQ (types.size(), 1);
    const auto& d = *types[0];

    EXPECT_EQ (d.name, "Tovrin Channel Strip");
    EXPECT_EQ (d.manufacturerName, "Tovrin Audio");
    EXPECT_EQ (d.pluginFormatName, format().name);
    EXPECT_FALSE (d.isInstrument);
}

// JUCE's LV2 hosting reads no version; lv2info checks the LV2's manifest instead.
TEST (HostVst3, BundleHasItsManifestVersionAndEffectCategory)
{
   #if ! TOVRIN_SANITIZED // sanitizer builds make no manifest
    EXPECT_TRUE (vst3.bundle.getChildFile ("Contents/Resources/moduleinfo.json").existsAsFile());
   #endif
    const auto types = describeBundle (vst3);
    ASSERT_EQ (types.size(), 1);
    EXPECT_EQ (types[0]->version, "1.0.0");
    EXPECT_TRUE (types[0]->category.contains ("Fx")) << types[0]->category;
}


TEST (HostVst3, FactoryOffersTheProcessorAndControllerClasses)
{
    const auto library = vst3.bundle.getChildFile ("Contents/x86_64-linux/Tovrin Channel Strip.so");
    auto* handle = dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (handle, nullptr) << dlerror();

    using EntryFn = bool (*) (void*);
    using ExitFn = bool (*)();
    using FactoryFn = Steinberg::IPluginFactory* (*) ();
    auto moduleEntry = reinterpret_cast<EntryFn> (dlsym (handle, "ModuleEntry"));
    auto moduleExit = reinterpret_cast<ExitFn> (dlsym (handle, "ModuleExit"));
    auto getFactory = reinterpret_cast<FactoryFn> (dlsym (handle, "GetPluginFactory"));
    ASSERT_TRUE (moduleEntry && moduleExit && getFactory);
    ASSERT_TRUE (moduleEntry (handle));

    auto* factory = getFactory();
    ASSERT_NE (factory, nullptr);

    Steinberg::PFactoryInfo info;
    ASSERT_EQ (factory->getFactoryInfo (&info), Steinberg::kResultOk);
    EXPECT_STREQ (info.vendor, "Tovrin Audio");
    EXPECT_STREQ (info.url, "");
    EXPECT_STREQ (info.email, "");

    const juce::uint32 manufacturer = 0x546f7672; // "Tovr"
    const juce::uint32 plugin = 0x4b763771;       // "Kv7q"
    bool sawProcessor = false, sawController = false;

    for (int i = 0; i < factory->countClasses(); ++i)
    {
        Steinberg::PClassInfo ci;
        ASSERT_EQ (factory->getClassInfo (i, &ci), Steinberg::kResultOk);
        const juce::String category (ci.category);

        if (category == "Plugin Compatibility Class")
            continue; // the framework's own entry

        EXPECT_STREQ (ci.name, "Tovrin Channel Strip");
        EXPECT_EQ (ci.cardinality, Steinberg::PClassInfo::kManyInstances);
        EXPECT_EQ (word (ci.cid, 0), 0xABCDEF01u);
        EXPECT_EQ (word (ci.cid, 2), manufacturer);
        EXPECT_EQ (word (ci.cid, 3), plugin);

        if (category == "Audio Module Class")
        {
            sawProcessor = true;
            EXPECT_EQ (word (ci.cid, 1), 0x9182FAEBu);
        }
        else
        {
            EXPECT_EQ (category, "Component Controller Class");
            sawController = true;
            EXPECT_EQ (word (ci.cid, 1), 0x1234ABCDu);
        }
    }

    EXPECT_TRUE (sawProcessor);
    EXPECT_TRUE (sawController);

    factory->release();
    moduleExit();
    dlclose (handle);
}

TEST_P (Host, InstanceAnswersLikeAnAudioEffect)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (plugin->getName(), "Tovrin Channel Strip");
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    // LV2 has no way to tell a host of a tail; JUCE's LV2 hosting reports none.
    EXPECT_EQ (plugin->getTailLengthSeconds(), &format() == &vst3 ? 3.0 : 0.0);
    EXPECT_TRUE (plugin->hasEditor());
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
}

TEST_P (Host, NegotiatesOnlyMatchingMonoOrStereoLayouts)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    for (const auto& c : busLayoutCases (false))
    {
        // An LV2 plug-in's ports are fixed: its buses are stereo (or the key's switched off).
        const auto stereoOrOff = c.in == juce::AudioChannelSet::stereo()
                                 && (c.key == juce::AudioChannelSet::stereo() || c.key.isDisabled());
        const auto accepted = c.accepted && (format().negotiatesMono || stereoOrOff);
        EXPECT_EQ (plugin->checkBusesLayoutSupported (c.layout()), accepted) << c.label;
    }
}

// A host that routes a key to the side-chain bus: a quiet tone on the track is turned down by
// the compressor's static curve for the key's level.
TEST_P (Host, AKeyOnTheSidechainBusDucksTheSignalByTheStaticCurve)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    auto plugin = load (rate, block);
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->getBusCount (true), 2);
    EXPECT_EQ (plugin->getBus (true, 1)->getName(), "Sidechain");
    useChannels (*plugin, 2, 2);
    applyThroughHost (*plugin, { { "fet_bypass", "0" }, { "fet_inputGain", "0" }, { "fet_extKey", "1" } });
    plugin->prepareToPlay (rate, block);

    for (const auto keyLevel : { 0.5012f, 1.0f })
    {
        const auto change = ducking::toneChangeDb (*plugin, 2, 2, keyLevel, rate, block);
        const auto reduction = compressor_curve::reductionDb (keyLevel);
        EXPECT_NEAR (change,
                     signals::toDb (compressor_curve::smallSignalFactor (reduction) / compressor_curve::smallSignalFactor (0.0)),
                     0.01)
            << keyLevel;
    }
}

TEST_P (Host, SeesTheParametersWithNamesAndDefaultsPlusTheWrappersBypass)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    // A VST3 host also sees the wrapper's program change, which its preset menu sets.
    const auto isVst3 = &format() == &vst3;
    const auto& parameters = plugin->getParameters();
    ASSERT_EQ (parameters.size(), (int) std::size (expected::parameters) + (isVst3 ? 2 : 1));

    for (const auto& row : expected::parameters)
    {
        auto* parameter = hostParameter (*plugin, row.id);
        ASSERT_NE (parameter, nullptr) << row.id;
        EXPECT_EQ (parameter->getName (100), row.name);
        EXPECT_NEAR (parameter->getDefaultValue(), hostPosition (format(), row, row.defaultValue), 1.0e-5f) << row.id;
        EXPECT_NEAR (parameter->getValue(), hostPosition (format(), row, row.defaultValue), 1.0e-5f) << row.id;
    }

    // The wrapper's own, besides the published ones; a VST3 host lists it after them, then
    // the program change.
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    for (const auto& row : expected::parameters)
        EXPECT_NE (hostParameter (*plugin, row.id), bypass) << row.id;
    if (isVst3)
    {
        EXPECT_EQ (bypass, parameters[(int) std::size (expected::parameters)]);
        EXPECT_EQ (parameters.getLast()->getName (100), "Program");
    }
}

TEST_P (Host, StateSavedByTheHostRestoresIntoASecondInstance)
{
    auto source = load();
    ASSERT_NE (source, nullptr);
    source->prepareToPlay (48000.0, 512);

    std::mt19937 random (99);
    for (const auto& row : expected::parameters)
        hostParameter (*source, row.id)->setValueNotifyingHost (randomPositionOnTheGrid (format(), row, random));
    runOneBlock (*source);

    juce::MemoryBlock state;
    source->getStateInformation (state);

    auto target = load();
    ASSERT_NE (target, nullptr);
    target->prepareToPlay (48000.0, 512);
    target->setStateInformation (state.getData(), (int) state.getSize());
    runOneBlock (*target); // an LV2 plug-in tells its host the restored values as it runs

    for (const auto& row : expected::parameters)
        EXPECT_NEAR (hostParameter (*target, row.id)->getValue(), hostParameter (*source, row.id)->getValue(), 1.0e-5f)
            << row.id;

    EXPECT_NE (hostParameter (*target, "ssl_hpfFreq")->getValue(),
               hostPosition (format(), expected::parameters[1], expected::parameters[1].defaultValue));
}

// Whatever raw positions a host set before, a restored state leaves every parameter reporting
// exactly the state's value: switches 0 or 1, the choice its index's position, continuous
// parameters the positions an instance that the host never touched reports for the same state.
// Each round the host changes half the parameters after saving, so the other half come back
// to the values they had. An LV2 host learns the values from the plug-in's output with the next
// block, as a running host does.
TEST_P (Host, RestoredValuesAreExactlyTheStatesWhateverTheHostSetBefore)
{
    auto plugin = load();
    auto untouched = load();
    ASSERT_NE (plugin, nullptr);
    ASSERT_NE (untouched, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    untouched->prepareToPlay (48000.0, 512);

    std::mt19937 random (17);
    auto stepsOf = [] (const expected::ParameterRow& row) { return row.kind == expected::Kind::choice ? 5.0f : 1.0f; };
    // Raw positions anywhere for continuous parameters, clear of the rounding points otherwise.
    auto rawPosition = [&] (const expected::ParameterRow& row)
    {
        const auto steps = stepsOf (row);
        const auto step = (float) std::uniform_int_distribution<int> (0, (int) steps) (random);
        const auto offset = std::uniform_real_distribution<float> (-0.4f, 0.4f) (random);
        return row.kind == expected::Kind::floating ? std::uniform_real_distribution<float> (0.0f, 1.0f) (random)
                                                    : juce::jlimit (0.0f, 1.0f, (step + offset) / steps);
    };
    auto setRandomly = [&] (int parity)
    {
        for (size_t i = 0; i < std::size (expected::parameters); ++i)
            if (parity < 0 || (int) (i % 2) == parity)
                hostParameter (*plugin, expected::parameters[i].id)->setValueNotifyingHost (rawPosition (expected::parameters[i]));
        runOneBlock (*plugin);
    };
    auto restore = [] (juce::AudioPluginInstance& instance, const juce::MemoryBlock& state)
    {
        instance.setStateInformation (state.getData(), (int) state.getSize());
        runOneBlock (instance);
    };

    for (int round = 0; round < 6; ++round)
    {
        setRandomly (-1);
        std::vector<float> steppedPositions;
        for (const auto& row : expected::parameters)
            steppedPositions.push_back (std::round (hostParameter (*plugin, row.id)->getValue() * stepsOf (row)) / stepsOf (row));

        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        setRandomly (round % 2);
        restore (*plugin, state);
        restore (*untouched, state);

        for (size_t i = 0; i < std::size (expected::parameters); ++i)
        {
            const auto& row = expected::parameters[i];
            const auto expectedPosition = row.kind == expected::Kind::floating ? hostParameter (*untouched, row.id)->getValue()
                                                                                : steppedPositions[i];
            EXPECT_EQ (hostParameter (*plugin, row.id)->getValue(), expectedPosition) << row.id << " in round " << round;
        }
    }
}

namespace
{
/** The largest difference between two renders, relative to the reference's peak. */
float relativeDifference (const std::vector<float>& output, const std::vector<float>& reference)
{
    float peak = 0.0f, difference = 0.0f;
    for (size_t i = 0; i < reference.size(); ++i)
    {
        peak = std::max (peak, std::abs (reference[i]));
        difference = std::max (difference, std::abs (output[i] - reference[i]));
    }
    return difference / peak;
}
} // namespace

// The VST3 sounds bit for bit as the processor linked into a program of its own; the LV2 as the
// VST3, within float rounding: its host sends parameters as plain values, which the plug-in
// turns back into normalised ones.
TEST_P (Host, EveryOrderSoundsAsTheProcessorItself)
{
    const auto isVst3 = &format() == &vst3;

    for (int index = 0; index < 6; ++index)
    {
        Render render;
        render.settings = everythingActive();
        render.settings.push_back ({ "chain_order", expected::chainOrderItems[index] });
        render.settings.push_back ({ "ms_bypass", index % 2 == 0 ? "1" : "0" });

        const auto hosted = renderThroughHost (format(), render);
        const auto reference = isVst3 ? renderByReference (render) : renderThroughHost (vst3, render);
        ASSERT_EQ (hosted.size(), (size_t) 2 * 8192) << index;
        ASSERT_EQ (reference.size(), hosted.size()) << index;

        if (isVst3)
            EXPECT_EQ (std::memcmp (hosted.data(), reference.data(), hosted.size() * sizeof (float)), 0) << "order " << index;
        else
            EXPECT_LT (relativeDifference (hosted, reference), 1.0e-5f) << "order " << index;
    }
}

TEST (HostVst3, MonoSoundsAsTheProcessorItself)
{
    Render render;
    render.channels = 1;
    render.sampleRate = 44100.0;
    render.blockSize = 100;
    render.settings = everythingActive();
    render.settings.push_back ({ "ms_bypass", "0" });

    const auto hosted = renderThroughHost (vst3, render);
    const auto reference = renderByReference (render);
    ASSERT_EQ (hosted.size(), (size_t) 8192);
    ASSERT_EQ (reference.size(), hosted.size());
    EXPECT_EQ (std::memcmp (hosted.data(), reference.data(), hosted.size() * sizeof (float)), 0);
}

namespace
{
/** A plug-in whose console passes audio unchanged once its fade-in is over. */
std::unique_ptr<juce::AudioPluginInstance> transparentPlugin (const HostedFormat& format)
{
    auto plugin = loadPlugin (format, 48000.0, 512);
    if (plugin == nullptr)
        return {};
    applyThroughHost (*plugin, { { "ssl_hpfOn", "0" }, { "ssl_lpfOn", "0" } });
    plugin->prepareToPlay (48000.0, 512);
    auto fade = std::vector<float> (2 * 4096, 0.5f);
    processChannelMajor (*plugin, fade, 2, 512);
    return plugin;
}

/** Output of one block of noise, and whether it equals the input times the given gain. */
bool blockEqualsInputTimes (juce::AudioPluginInstance& plugin, float gain)
{
    const auto input = testNoise (2, 512, 8, 0.8f);
    auto output = input;
    processChannelMajor (plugin, output, 2, 512);
    for (size_t i = 0; i < input.size(); ++i)
        if (output[i] != gain * input[i])
            return false;
    return true;
}
} // namespace

TEST_P (Host, ParametersSetByTheHostReachTheSoundOnTheNextBlock)
{
    auto plugin = transparentPlugin (format());
    ASSERT_NE (plugin, nullptr);
    EXPECT_TRUE (blockEqualsInputTimes (*plugin, 1.0f));

    applyThroughHost (*plugin, { { "ssl_phaseInvert", "1" } });
    EXPECT_TRUE (blockEqualsInputTimes (*plugin, -1.0f));
}

TEST_P (Host, RestoredStateChangesTheSound)
{
    auto inverted = transparentPlugin (format());
    ASSERT_NE (inverted, nullptr);
    applyThroughHost (*inverted, { { "ssl_phaseInvert", "1" } });
    runOneBlock (*inverted);
    juce::MemoryBlock state;
    inverted->getStateInformation (state);

    auto plugin = transparentPlugin (format());
    ASSERT_NE (plugin, nullptr);
    EXPECT_TRUE (blockEqualsInputTimes (*plugin, 1.0f));
    plugin->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_TRUE (blockEqualsInputTimes (*plugin, -1.0f));
}

// With "hq" on, the plug-in tells the host of the oversampling filters' delay, and a tone comes
// out exactly that late (within half a sample); with it off, the plug-in reports none and none
// is there.
TEST_P (Host, HqReportsTheLatencyThatLinesTheOutputUpWithTheInput)
{
    constexpr double rate = 48000.0, tone = 1000.0;
    auto plugin = loadPlugin (format(), rate, 512);
    ASSERT_NE (plugin, nullptr);
    applyThroughHost (*plugin, { { "ssl_hpfOn", "0" }, { "ssl_lpfOn", "0" }, { "ssl_phaseRotateOn", "0" }, { "fet_bypass", "0" } });
    plugin->prepareToPlay (rate, 512);

    for (const auto* hq : { "1", "0", "1" })
    {
        applyThroughHost (*plugin, { { "hq", hq } });
        runOneBlock (*plugin);
        const auto latency = plugin->getLatencySamples();
        EXPECT_EQ (latency > 0, juce::String (hq) == "1") << latency;
        EXPECT_LE (latency, 32);

        // A quiet tone, where the compressor does not reduce: after a quarter of a second, the
        // phase of its fundamental, turned back by the reported latency.
        const auto length = (int) rate / 2;
        std::vector<float> samples (2 * (size_t) length);
        for (int n = 0; n < length; ++n)
            samples[(size_t) n] = samples[(size_t) (length + n)]
                = 0.01f * (float) std::sin (juce::MathConstants<double>::twoPi * tone * n / rate);
        processChannelMajor (*plugin, samples, 2, 512);

        const auto w = juce::MathConstants<double>::twoPi * tone / rate;
        const auto fit = signals::fitSine (samples.data(), length / 2, length / 2, tone, rate);
        const auto misalignment = -std::arg (fit * std::polar (1.0, w * latency)) / w;
        EXPECT_LE (std::abs (misalignment), 0.5) << "hq " << hq << ", latency " << latency;
    }
}

TEST_P (Host, HostBypassPassesAudioUnchanged)
{
    auto plugin = load (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    applyThroughHost (*plugin, everythingActive());
    applyThroughHost (*plugin, { { "ms_bypass", "0" }, { "ssl_phaseInvert", "1" } });
    plugin->prepareToPlay (48000.0, 512);
    plugin->getBypassParameter()->setValueNotifyingHost (1.0f);

    EXPECT_TRUE (blockEqualsInputTimes (*plugin, 1.0f));
    EXPECT_TRUE (blockEqualsInputTimes (*plugin, 1.0f));

    plugin->getBypassParameter()->setValueNotifyingHost (0.0f);
    EXPECT_FALSE (blockEqualsInputTimes (*plugin, 1.0f));
}


TEST_P (Host, WindowOpensAtFullSizeCollapsesOnAClickAndClosesManyTimes)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    for (int round = 0; round < 8; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        editor->setVisible (true);

        EXPECT_TRUE (pumpUntil ([&] { return editor->getWidth() == 1240 && editor->getHeight() == 400; }, 3000))
            << "round " << round << ": " << editor->getWidth() << " x " << editor->getHeight();

        // LV2 hosts size the plug-in's window themselves: JUCE's LV2 hosting, like jalv, keeps
        // the first size when a section collapses.
        if (round == 0 && &format() == &vst3)
        {
            // The FILTER panel's collapse button sits at (120, 40) to (138, 56) in the plug-in's window.
            editor->toFront (true);
            pumpUntil ([] { return false; }, 300);
            clickAt (editor->getScreenPosition() + juce::Point<int> (129, 48));
            EXPECT_TRUE (pumpUntil ([&] { return editor->getWidth() == 1138; }, 3000)) << editor->getWidth();
            EXPECT_EQ (editor->getHeight(), 400);
        }

        closeEditor (*plugin, editor);
    }

    EXPECT_EQ (plugin->getActiveEditor(), nullptr);
}

// The zoom chosen in an earlier editor sizes the host's window: 150 % of 1240 x 400.
TEST_P (Host, WindowOpensAtTheRememberedZoom)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    const auto settingsFile = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                  .getChildFile ("Tovrin Channel Strip/Editor.settings");
    const auto remember = [&settingsFile] (double zoom)
    {
        juce::PropertiesFile settings (settingsFile, {});
        settings.setValue ("zoom", zoom);
        ASSERT_TRUE (settings.saveIfNeeded());
    };

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    remember (1.5);

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);
    EXPECT_TRUE (pumpUntil ([&] { return editor->getWidth() == 1860 && editor->getHeight() == 600; }, 3000))
        << editor->getWidth() << " x " << editor->getHeight();

    closeEditor (*plugin, editor);
    remember (1.0);
}

TEST_P (Host, EditorOpenWhileAudioRunsAndStateIsRestored)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    auto plugin = load (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    applyThroughHost (*plugin, everythingActive());
    plugin->prepareToPlay (48000.0, 256);

    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        auto samples = testNoise (2, 256, 3, 0.5f);
        while (running)
        {
            processChannelMajor (*plugin, samples, 2, 256);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    juce::MemoryBlock state;
    plugin->getStateInformation (state);

    for (int round = 0; round < 5; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);
        EXPECT_TRUE (pumpUntil ([&] { return editor->getWidth() == 1240; }, 3000));

        plugin->setStateInformation (state.getData(), (int) state.getSize());
        hostParameter (*plugin, "ssl_lfGain")->setValueNotifyingHost ((float) round / 5.0f);
        pumpUntil ([] { return false; }, 200);
        closeEditor (*plugin, editor);
    }

    running = false;
    audio.join();
}

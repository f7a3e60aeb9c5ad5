// Where a host meets the plug-in outside the plain calls: its own threads, raw values it sets
// between a parameter's steps, and its own preset menu.
#include "host/HostHelpers.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <public.sdk/source/common/memorystream.h>

#include <random>
#include <thread>

using namespace host;

namespace
{
/** Runs a host's call on a thread of its own, as Ardour runs setState, setupProcessing and
    setActive, while this thread's message loop goes on. */
void onHostThread (const std::function<void()>& call)
{
    std::atomic<bool> done { false };
    std::thread thread ([&] { call(); done = true; });
    pumpUntil ([&] { return done.load(); }, 20000);
    thread.join();
}

/** The plug-in's component state (what a VST3 host stores in its session) with "hq" set. */
juce::MemoryBlock componentStateWithHq (bool hq)
{
    auto source = loadPlugin();
    applyThroughHost (*source, { { "hq", hq ? "1" : "0" } });
    source->prepareToPlay (48000.0, 512);
    runOneBlock (*source);

    auto* component = static_cast<Steinberg::Vst::IComponent*> (source->getPlatformSpecificData());
    Steinberg::MemoryStream stream;
    EXPECT_EQ (component->getState (&stream), Steinberg::kResultOk);
    return { stream.getData(), (size_t) stream.getSize() };
}

/** How a VST3 host, on a thread of its own, activates the plug-in: without a state, or
    restoring the component's state with the plug-in active (as Ardour opens a session), or
    deactivating it and activating it again around the state. */
enum class Restore
{
    none,
    whileActive,
    reactivating
};

/** Runs the host's calls on a thread of its own; returns the latency the plug-in then reports. */
Steinberg::uint32 activateOnHostThread (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state, Restore restore)
{
    auto* component = static_cast<Steinberg::Vst::IComponent*> (plugin.getPlatformSpecificData());
    Steinberg::FUnknownPtr<Steinberg::Vst::IAudioProcessor> processor (component);
    Steinberg::uint32 latency = 0;

    onHostThread ([&]
    {
        if (restore == Restore::reactivating)
            component->setActive (false);
        if (restore != Restore::none)
        {
            Steinberg::MemoryStream stream (const_cast<void*> (state.getData()), (Steinberg::TSize) state.getSize());
            EXPECT_EQ (component->setState (&stream), Steinberg::kResultOk);
        }
        if (restore != Restore::whileActive)
        {
            Steinberg::Vst::ProcessSetup setup { Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, 512, 48000.0 };
            EXPECT_EQ (processor->setupProcessing (setup), Steinberg::kResultOk);
            component->setActive (true);
        }
        latency = processor->getLatencySamples();
    });
    return latency;
}
} // namespace

// Ardour opens a session on threads of its own: it activates the plug-in, then restores its
// state. The latency that "hq" brings is reported at once, whether the state is restored while
// the plug-in is active or around activating it again, and the host is told of it; switched off
// the same way, none is reported.
TEST (HostVst3, HqLatencyIsReportedWhenTheHostRestoresOnItsOwnThread)
{
    auto reference = loadPlugin();
    ASSERT_NE (reference, nullptr);
    applyThroughHost (*reference, { { "hq", "1" } });
    reference->prepareToPlay (48000.0, 512);
    const auto hqLatency = reference->getLatencySamples();
    ASSERT_GT (hqLatency, 0);

    const auto hqOn = componentStateWithHq (true);
    const auto hqOff = componentStateWithHq (false);

    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (activateOnHostThread (*plugin, {}, Restore::none), 0u);
    for (const auto restore : { Restore::whileActive, Restore::reactivating })
    {
        const auto how = restore == Restore::whileActive ? "restored while active" : "restored around reactivating";
        EXPECT_EQ (activateOnHostThread (*plugin, hqOn, restore), (Steinberg::uint32) hqLatency) << how;
        EXPECT_TRUE (pumpUntil ([&] { return plugin->getLatencySamples() == hqLatency; }, 2000))
            << how << ": the host was not told, it reads " << plugin->getLatencySamples();

        EXPECT_EQ (activateOnHostThread (*plugin, hqOff, restore), 0u) << how;
        EXPECT_TRUE (pumpUntil ([&] { return plugin->getLatencySamples() == 0; }, 2000))
            << how << ": the host was not told, it reads " << plugin->getLatencySamples();
    }

    onHostThread ([&] { static_cast<Steinberg::Vst::IComponent*> (plugin->getPlatformSpecificData())->setActive (false); });
}

namespace
{
/** The parameters that hold steps: the switches and the chain order, with their step count. */
std::vector<std::pair<juce::AudioProcessorParameter*, float>> steppedParameters (juce::AudioPluginInstance& plugin)
{
    std::vector<std::pair<juce::AudioProcessorParameter*, float>> stepped;
    for (const auto& row : expected::parameters)
        if (row.kind != expected::Kind::floating)
            stepped.emplace_back (hostParameter (plugin, row.id), row.kind == expected::Kind::choice ? 5.0f : 1.0f);
    return stepped;
}

/** Whether the value is one of the parameter's steps, as a float holds it. */
bool holdsAStep (const juce::AudioProcessorParameter& parameter, float steps)
{
    const auto position = parameter.getValue() * steps;
    return std::abs (position - std::round (position)) < 1.0e-5f;
}
} // namespace

// What pluginval's randomised state test does, seed by seed: a host sets every parameter to a
// random raw position (from its message thread or another), then reads the values, saves the
// state, sets new random values and restores the state. A switch or the chain order reads
// back a step it can hold at once, and the restored state gives back exactly what was read.
TEST (HostVst3, SwitchesAndTheChainOrderHoldTheirStepsWhateverTheHostSets)
{
    static constexpr std::uint32_t seeds[] = { 0x1f88e3d, 0x33, 0x77, 1, 2, 3, 5, 8, 13, 21, 34, 55,
                                               89, 144, 233, 377, 610, 987, 0xbeef, 0xc0ffee, 42, 4242, 31337, 0x7fffffff };
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    const auto stepped = steppedParameters (*plugin);

    for (const auto seed : seeds)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> anywhere (0.0f, 1.0f);
        auto setEveryParameter = [&]
        {
            for (auto* parameter : plugin->getParameters())
                parameter->setValue (anywhere (random));
        };

        if (seed % 2 == 0)
            setEveryParameter();
        else
            onHostThread (setEveryParameter);
        runOneBlock (*plugin);

        const auto allOnSteps = [&]
        {
            return std::all_of (stepped.begin(), stepped.end(), [] (const auto& p) { return holdsAStep (*p.first, p.second); });
        };
        EXPECT_TRUE (pumpUntil (allOnSteps, 1000)) << "seed " << seed;
        for (const auto& [parameter, steps] : stepped)
            EXPECT_TRUE (holdsAStep (*parameter, steps)) << parameter->getName (50) << " reads " << parameter->getValue() << ", seed " << seed;

        std::vector<float> read;
        for (const auto& entry : stepped)
            read.push_back (entry.first->getValue());
        juce::MemoryBlock state;
        plugin->getStateInformation (state);

        setEveryParameter();
        runOneBlock (*plugin);
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        runOneBlock (*plugin);

        for (size_t i = 0; i < stepped.size(); ++i)
            EXPECT_EQ (stepped[i].first->getValue(), read[i]) << stepped[i].first->getName (50) << ", seed " << seed;
    }
}

class HostPrograms : public testing::TestWithParam<const HostedFormat*>
{
};

INSTANTIATE_TEST_SUITE_P (Formats, HostPrograms, testing::ValuesIn (builtFormats()),
                          [] (const auto& info) { return std::string (info.param->name); });

// The host's own preset menu: the VST3's program list, the LV2's presets in its bundle. Each is
// a preset of the presets folder, and choosing it in the host sets the values of that file.
TEST_P (HostPrograms, FactoryPresetsAreInTheHostsMenuAndSetTheirFilesValues)
{
    const auto& format = *GetParam();
    auto plugin = loadPlugin (format);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);

    const auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                            .getChildFile ("Tovrin Channel Strip/Presets");
    ASSERT_EQ (plugin->getNumPrograms(), 10);
    juce::StringArray names;
    for (int program = 0; program < plugin->getNumPrograms(); ++program)
        names.add (plugin->getProgramName (program));
    EXPECT_TRUE (names.contains ("Default")) << names.joinIntoString (", ");
    // A VST3 host keeps the plug-in's order; JUCE's LV2 hosting sorts the presets by name.
    if (&format == &vst3)
        EXPECT_EQ (names[0], "Default");

    for (int program = plugin->getNumPrograms() - 1; program >= 0; --program)
    {
        const auto name = plugin->getProgramName (program);
        const auto file = juce::parseXML (folder.getChildFile (name + ".xml"));
        ASSERT_NE (file, nullptr) << "no preset file for the program \"" << name << "\"";

        plugin->setCurrentProgram (program);
        runOneBlock (*plugin);
        pumpUntil ([] { return false; }, 50);

        for (const auto& row : expected::parameters)
        {
            auto* element = file->getChildByAttribute ("id", row.id);
            ASSERT_NE (element, nullptr) << row.id;
            EXPECT_NEAR (hostParameter (*plugin, row.id)->getValue(),
                         hostPosition (format, row, (float) element->getDoubleAttribute ("value")), 1.0e-5f)
                << name << ": " << row.id;
        }
    }
}

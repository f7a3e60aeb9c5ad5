#pragma once

// Loading the built VST3 bundle through JUCE's VST3 hosting, and driving it as a host does.
#include "support/ExpectedParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <functional>

namespace host
{
inline const juce::File bundle { TOVRIN_VST3_BUNDLE };

inline juce::OwnedArray<juce::PluginDescription> describeBundle()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());
    return types;
}

inline std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double sampleRate = 48000.0, int blockSize = 512)
{
    const auto types = describeBundle();
    if (types.isEmpty())
        return {};

    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

using Settings = std::vector<std::pair<juce::String, juce::String>>;

inline juce::AudioProcessorParameter* hostParameter (juce::AudioPluginInstance& plugin, const juce::String& id)
{
    for (int i = 0; i < (int) std::size (expected::parameters); ++i)
        if (id == expected::parameters[i].id)
            return plugin.getParameters()[i];
    return nullptr;
}

/** Sets parameters through the host by their text, as a host's generic editor would. */
inline void applyThroughHost (juce::AudioPluginInstance& plugin, const Settings& settings)
{
    for (const auto& [id, text] : settings)
    {
        auto* parameter = hostParameter (plugin, id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->getValueForText (text));
    }
}

inline void useChannels (juce::AudioPluginInstance& plugin, int channels)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    ASSERT_TRUE (plugin.setBusesLayout (layout));
}

inline Settings everythingActive()
{
    return { { "fet_bypass", "0" },   { "fet_inputGain", "12" }, { "ds_bypass", "0" },      { "ds_threshold", "-40" },
             { "ds_freq", "3000" },   { "ssl_lfGain", "6" },     { "ssl_lmfGain", "-4" },   { "ssl_hmfGain", "3" },
             { "ssl_hfGain", "5" },   { "ssl_phaseRotateOn", "1" }, { "ssl_hpfFreq", "80" }, { "ms_mix", "0.4" } };
}

inline bool hasDisplay() { return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty(); }

/** Runs the message loop until the condition holds or the time is up. */
inline bool pumpUntil (std::function<bool()> condition, int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
    {
        if (condition())
            return true;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return condition();
}

/** Clicks the screen with the X server's test extension, as a user's mouse would. */
inline void clickAt (juce::Point<int> screenPosition)
{
    juce::ChildProcess xdotool;
    ASSERT_TRUE (xdotool.start (juce::StringArray { "xdotool", "mousemove", juce::String (screenPosition.x),
                                                    juce::String (screenPosition.y), "click", "1" }));
    xdotool.waitForProcessToFinish (5000);
}

/** Closes a hosted editor as a host does: the plug-in is told first, while the window exists. */
inline void closeEditor (juce::AudioPluginInstance& plugin, std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    // JUCE's hosting window answers the embedded window's configure events with an
    // asynchronous callback that holds a plain pointer to itself; deleting the window with
    // one pending crashes the host. Let the window settle first, as a user's close would.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    plugin.editorBeingDeleted (editor.get());
    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}
} // namespace host

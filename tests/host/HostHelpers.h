#pragma once

// Loading the built plug-in bundles through JUCE's own hosting, and driving them as a host does.
#include "support/BusLayoutCases.h"
#include "support/ExpectedParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <functional>

namespace host
{
/** A plug-in format as a host meets it: the built bundle and JUCE's hosting of the format. */
struct HostedFormat
{
    const char* name;     // the format's name in JUCE's plug-in descriptions
    juce::File bundle;
    bool negotiatesMono;  // an LV2 plug-in's ports are fixed: stereo only
    bool linearRanges;    // an LV2 host sees plain ranges and normalises them without skew

    std::unique_ptr<juce::AudioPluginFormat> createFormat() const
    {
       #ifdef TOVRIN_LV2_BUNDLE
        if (juce::String (name) == "LV2")
            return std::make_unique<juce::LV2PluginFormat>();
       #endif
        return std::make_unique<juce::VST3PluginFormat>();
    }
};

/** A bundle to load: the one built, unless the environment names another, such as one
    unpacked from the Debian package. */
inline juce::File bundleToLoad (const char* environmentVariable, const char* builtBundle)
{
    const auto named = juce::SystemStats::getEnvironmentVariable (environmentVariable, {});
    return juce::File (named.isNotEmpty() ? named : juce::String (builtBundle));
}

inline const HostedFormat vst3 { "VST3", bundleToLoad ("TOVRIN_VST3_BUNDLE", TOVRIN_VST3_BUNDLE), true, false };
#ifdef TOVRIN_LV2_BUNDLE
inline const HostedFormat lv2 { "LV2", bundleToLoad ("TOVRIN_LV2_BUNDLE", TOVRIN_LV2_BUNDLE), false, true };
#endif

/** Every format built: sanitizer builds make only the VST3. */
inline std::vector<const HostedFormat*> builtFormats()
{
   #ifdef TOVRIN_LV2_BUNDLE
    return { &vst3, &lv2 };
   #else
    return { &vst3 };
   #endif
}

inline bool hasDisplay() { return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty(); }

/** The bundle's plug-ins as the given hosting finds them; an LV2 host keeps what it found. */
inline juce::OwnedArray<juce::PluginDescription> describeBundle (juce::AudioPluginFormat& hosting, const HostedFormat& format)
{
    juce::OwnedArray<juce::PluginDescription> types;
    hosting.findAllTypesForFile (types, format.bundle.getFullPathName());
    return types;
}

inline juce::OwnedArray<juce::PluginDescription> describeBundle (const HostedFormat& format = vst3)
{
    return describeBundle (*format.createFormat(), format);
}

inline std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const HostedFormat& format, double sampleRate = 48000.0,
                                                              int blockSize = 512)
{
    // The plug-in's own JUCE sets up its windowing on a thread of its own, and both copies swap
    // Xlib's process-wide error handler while they start; the host's goes first, as in a DAW.
    if (hasDisplay())
        juce::Desktop::getInstance();

    const auto hosting = format.createFormat();
    const auto types = describeBundle (*hosting, format);
    if (types.isEmpty())
        return {};

    juce::String error;
    auto instance = hosting->createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

inline std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double sampleRate = 48000.0, int blockSize = 512)
{
    return loadPlugin (vst3, sampleRate, blockSize);
}

using Settings = std::vector<std::pair<juce::String, juce::String>>;

/** A parameter by its ID. An LV2 host names it by a URI that ends in the ID; a VST3 host by a
    number, so there it is found at its place in the published order. */
inline juce::AudioProcessorParameter* hostParameter (juce::AudioPluginInstance& plugin, const juce::String& id)
{
    for (auto* parameter : plugin.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getParameterID().endsWith (":" + id))
                return parameter;

    for (int i = 0; i < (int) std::size (expected::parameters); ++i)
        if (id == expected::parameters[i].id)
            return plugin.getParameters()[i];
    return nullptr;
}

/** Where a value of the row sits in the host's 0 to 1 range. */
inline float hostPosition (const HostedFormat& format, const expected::ParameterRow& row, float value)
{
    const auto proportion = (value - row.min) / (row.max - row.min);
    return row.kind == expected::Kind::floating && ! format.linearRanges ? std::pow (proportion, row.skew) : proportion;
}

/** Sets parameters through the host by their text, as a host's generic editor would; switches,
    which an LV2 host labels "On" and "Off", by their value. */
inline void applyThroughHost (juce::AudioPluginInstance& plugin, const Settings& settings)
{
    for (const auto& [id, text] : settings)
    {
        auto* parameter = hostParameter (plugin, id);
        ASSERT_NE (parameter, nullptr) << id;
        const auto position = parameter->isBoolean() ? (text.getFloatValue() > 0.5f ? 1.0f : 0.0f)
                                                     : parameter->getValueForText (text);
        parameter->setValueNotifyingHost (position);
    }
}

/** Processes one silent block of a prepared plug-in, as a running host does. Parameters cross
    between an LV2 host and plug-in with the blocks: set through the host, they reach the
    plug-in's state with the next block; restored into the plug-in, the host sees them after it. */
inline void runOneBlock (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> silence (plugin.getTotalNumOutputChannels(), 512);
    silence.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (silence, midi);
}

/** The main buses with channels each, and the key's with keyChannels (0: off). */
inline void useChannels (juce::AudioPluginInstance& plugin, int channels, int keyChannels = 0)
{
    auto layout = matchingLayout (channels);
    if (keyChannels > 0)
        layout.inputBuses.getReference (1) = juce::AudioChannelSet::canonicalChannelSet (keyChannels);
    ASSERT_TRUE (plugin.setBusesLayout (layout));
}

inline Settings everythingActive()
{
    return { { "fet_bypass", "0" },   { "fet_inputGain", "12" }, { "ds_bypass", "0" },      { "ds_threshold", "-40" },
             { "ds_freq", "3000" },   { "ssl_lfGain", "6" },     { "ssl_lmfGain", "-4" },   { "ssl_hmfGain", "3" },
             { "ssl_hfGain", "5" },   { "ssl_phaseRotateOn", "1" }, { "ssl_hpfFreq", "80" }, { "ms_mix", "0.4" } };
}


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

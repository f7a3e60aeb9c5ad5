#pragma once

#include "PluginProcessor.h"

namespace testing_helpers
{
inline juce::RangedAudioParameter& parameter (TovrinChannelStripProcessor& processor, const juce::String& id)
{
    auto* p = processor.apvts.getParameter (id);
    jassert (p != nullptr);
    return *p;
}

/** Sets a parameter by its real value, as the host or an attachment would. */
inline void setValue (TovrinChannelStripProcessor& processor, const juce::String& id, float value)
{
    auto& p = parameter (processor, id);
    p.setValueNotifyingHost (p.convertTo0to1 (value));
}

inline float rawValue (TovrinChannelStripProcessor& processor, const juce::String& id)
{
    return processor.apvts.getRawParameterValue (id)->load();
}

/** Empties the presets folder (which every test shares through the temporary HOME). */
inline juce::File emptyPresetsFolder (const TovrinChannelStripProcessor& processor)
{
    auto folder = processor.getPresetsFolder();
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}
} // namespace testing_helpers

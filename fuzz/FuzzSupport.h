#pragma once

#include "PluginProcessor.h"

#include <cstdlib>
#include <vector>

namespace fuzz
{
/** JUCE alive for the whole run, and HOME in a fresh temporary folder so no real presets are touched. */
inline void initialise()
{
    static const auto home = juce::File::createTempFile ("fuzz-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    static juce::ScopedJuceInitialiser_GUI juceInitialiser;
}

inline std::vector<float> parameterValues (TovrinChannelStripProcessor& processor)
{
    std::vector<float> values;
    for (auto* p : processor.getParameters())
        values.push_back (p->getValue());
    return values;
}

/** Whether the text is a state document this processor accepts: XML whose root is its tree type. */
inline bool isAcceptedDocument (const juce::String& text)
{
    const auto xml = juce::parseXML (text);
    return xml != nullptr && xml->getTagName().equalsIgnoreCase ("PARAMETERS");
}
} // namespace fuzz

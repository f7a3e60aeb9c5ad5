#pragma once

#include "PluginProcessor.h"
#include "state/Utf8.h"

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
    // Never shut down: at exit JUCE's shutdown would run after statics it needs have been
    // destroyed, since they are first made after the initialiser.
    static const auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI;
    juce::ignoreUnused (juceInitialiser);
}

inline std::vector<float> parameterValues (TovrinChannelStripProcessor& processor)
{
    std::vector<float> values;
    for (auto* p : processor.getParameters())
        values.push_back (p->getValue());
    return values;
}

/** Whether the bytes are a state document this processor accepts: UTF-8 text of XML whose
    root is its tree type. */
inline bool isAcceptedDocument (const char* text, int numBytes)
{
    if (numBytes <= 0 || ! utf8::isValid (text, (size_t) numBytes))
        return false;

    const auto document = juce::String::fromUTF8 (text, (int) strnlen (text, (size_t) numBytes));
    const auto declarationEnd = document.trimStart().startsWith ("<?xml") ? document.indexOf ("?>") : -1;
    if (document.indexOf (declarationEnd < 0 ? 0 : declarationEnd, "<?") >= 0)
        return false;

    const auto xml = juce::parseXML (document);
    return xml != nullptr && xml->getTagName().equalsIgnoreCase ("PARAMETERS");
}
} // namespace fuzz

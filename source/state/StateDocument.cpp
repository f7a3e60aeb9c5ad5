#include "StateDocument.h"
#include "Utf8.h"

#include <cstring>

namespace state_document
{
std::unique_ptr<juce::XmlElement> parse (const char* text, int numBytes)
{
    if (numBytes <= 0 || ! utf8::isValid (text, (size_t) numBytes))
        return {};

    const auto document = juce::String::fromUTF8 (text, (int) strnlen (text, (size_t) numBytes));

    // A processing instruction after the XML declaration can send JUCE's parser into an
    // endless loop; the plug-in's own documents hold none.
    const auto declarationEnd = document.trimStart().startsWith ("<?xml") ? document.indexOf ("?>") : -1;
    if (document.indexOf (declarationEnd < 0 ? 0 : declarationEnd, "<?") >= 0)
        return {};

    return juce::parseXML (document);
}

bool write (const juce::ValueTree& tree, const juce::File& file)
{
    // Moving the written file into place would delete an empty folder of the same name.
    if (file.isDirectory())
        return false;

    const auto xml = tree.createXml();

    // XmlElement::writeTo writes a temporary file and moves it into place, so a failed
    // write never destroys the file it was meant to replace.
    return xml != nullptr && xml->writeTo (file);
}

bool replaceState (juce::AudioProcessorValueTreeState& state, const juce::XmlElement& document)
{
    // Tag names are compared ignoring case, so a state written as "parameters" is accepted.
    if (! document.getTagName().equalsIgnoreCase (state.state.getType().toString()))
        return false;

    state.replaceState (juce::ValueTree::fromXml (document));

    // The tree tells a parameter only of a value that differs from its own, so a switch that
    // a host had set to 0.6 would go on reporting 0.6 after a state that says 1: every
    // parameter is set to the exact position of its restored value. An LV2 host keeps the raw
    // position it set until the plug-in announces a value, so there every value is announced.
    const auto announceEveryValue = state.processor.wrapperType == juce::AudioProcessor::wrapperType_LV2;
    for (auto* parameter : state.processor.getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto exact = ranged->convertTo0to1 (state.getRawParameterValue (ranged->paramID)->load());
            if (! juce::exactlyEqual (ranged->getValue(), exact))
                ranged->setValueNotifyingHost (exact);
            else if (announceEveryValue)
                ranged->sendValueChangedMessageToListeners (exact);
        }
    }
    return true;
}
} // namespace state_document

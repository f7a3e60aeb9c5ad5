#include "RenderSettings.h"
#include "../ParameterSnapshot.h"
#include "../StateDocument.h"
#include "../TypedValueParameter.h"

namespace
{
std::optional<float> switchPosition (const juce::String& text)
{
    const auto t = text.trim().toLowerCase();
    if (t == "on" || t == "1")
        return 1.0f;
    if (t == "off" || t == "0")
        return 0.0f;
    return std::nullopt;
}

std::optional<float> choicePosition (const juce::AudioParameterChoice& choice, const juce::String& text)
{
    const auto t = text.trim();
    for (int i = 0; i < choice.choices.size(); ++i)
        if (choice.choices[i].equalsIgnoreCase (t))
            return choice.convertTo0to1 ((float) i);

    if (t.containsOnly ("0123456789") && t.isNotEmpty() && t.getIntValue() < choice.choices.size())
        return choice.convertTo0to1 ((float) t.getIntValue());
    return std::nullopt;
}
} // namespace

bool RenderSettings::usePreset (const juce::String& name, juce::String& error)
{
    if (! gathered->presets.getNames().contains (name))
    {
        error = "no preset named \"" + name + "\" in " + gathered->getPresetsFolder().getFullPathName();
        return false;
    }
    if (! gathered->presets.load (name))
    {
        error = "the preset \"" + name + "\" cannot be read";
        return false;
    }
    return true;
}

bool RenderSettings::usePresetFile (const juce::File& file, juce::String& error)
{
    juce::MemoryBlock data;
    if (! file.existsAsFile() || ! file.loadFileAsData (data))
    {
        error = "cannot read the preset file " + file.getFullPathName();
        return false;
    }

    const auto document = state_document::parse (static_cast<const char*> (data.getData()), (int) data.getSize());
    if (document == nullptr || ! state_document::replaceState (gathered->apvts, *document))
    {
        error = file.getFullPathName() + " is not a preset of this plug-in";
        return false;
    }
    return true;
}

bool RenderSettings::set (const juce::String& assignment, juce::String& error, juce::String& warning)
{
    const auto name = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto text = assignment.fromFirstOccurrenceOf ("=", false, false).trim();
    if (! assignment.contains ("="))
    {
        error = "--set \"" + assignment + "\" is not Name=value";
        return false;
    }

    juce::RangedAudioParameter* parameter = nullptr;
    for (auto* p : gathered->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->getName (100).equalsIgnoreCase (name))
            parameter = ranged;

    if (parameter == nullptr)
    {
        error = "unknown parameter \"" + name + "\"";
        return false;
    }

    std::optional<float> position;
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
    {
        position = choicePosition (*choice, text);
    }
    else if (parameter->isBoolean())
    {
        position = switchPosition (text);
    }
    else if (const auto value = parseTypedValue (text))
    {
        const auto range = parameter->getNormalisableRange().getRange();
        if (! range.contains (*value) && ! juce::exactlyEqual (*value, range.getEnd()))
            warning = parameter->getName (100) + ": " + text + " is outside " + juce::String (range.getStart()) + " to "
                      + juce::String (range.getEnd()) + ", set to " + juce::String (range.clipValue (*value));
        position = parameter->convertTo0to1 (range.clipValue (*value));
    }

    if (! position)
    {
        error = "\"" + text + "\" is no value for " + parameter->getName (100);
        return false;
    }

    parameter->setValueNotifyingHost (*position);
    return true;
}

void RenderSettings::applyTo (TovrinChannelStripProcessor& processor) const
{
    ParameterSnapshot::capture (*gathered).apply (processor);
}

/*
 * Gathers a render's settings in one private processor and copies them into each file's processor
 * through a parameter snapshot. A preset, found by name or read from a file, replaces that
 * processor's state. Each Name=value assignment is then matched to a parameter and turned into a
 * normalised position according to the parameter's kind. The same parameter list feeds the table
 * of names, IDs, ranges and defaults, and the name suggestions in error messages.
 */
#include "RenderSettings.h"
#include "ClosestMatches.h"
#include "../state/ParameterSnapshot.h"
#include "../state/StateDocument.h"
#include "../state/TypedValueParameter.h"

namespace
{
// Accepts the switch words in any case and with surrounding spaces; any other text gives no
// position, which set reports as an error.
std::optional<float> switchPosition (const juce::String& text)
{
    const auto t = text.trim().toLowerCase();
    if (t == "on" || t == "yes" || t == "true" || t == "1")
        return 1.0f;
    if (t == "off" || t == "no" || t == "false" || t == "0")
        return 0.0f;
    return std::nullopt;
}

/** A continuous parameter's unit: its label where it has one, else read from its name:
    frequencies in Hz, gains, levels and ranges in dB, a Q or a mix without one. */
juce::String unitOf (const juce::RangedAudioParameter& parameter)
{
    if (parameter.getLabel().isNotEmpty())
        return parameter.getLabel();
    const auto name = parameter.getName (100);
    if (name.contains ("Freq"))
        return "Hz";
    if (name.endsWith (" Q") || name.contains ("Mix"))
        return {};
    return "dB";
}

// An item's text is tried before an index, so an item whose text is digits matches as text. With
// three items, "2" selects the third item and "3" gives no position.
std::optional<float> choicePosition (const juce::AudioParameterChoice& choice, const juce::String& text)
{
    const auto t = text.trim();
    for (int i = 0; i < choice.choices.size(); ++i)
        if (choice.choices[i].equalsIgnoreCase (t))
            return choice.convertTo0to1 ((float) i);

    // Only plain digits count as an index, so signs and fractions fall through to no position.
    if (t.containsOnly ("0123456789") && t.isNotEmpty() && t.getIntValue() < choice.choices.size())
        return choice.convertTo0to1 ((float) t.getIntValue());
    return std::nullopt;
}
} // namespace

juce::StringArray RenderSettings::presetNames() const { return gathered->presets.getNames(); }

juce::String RenderSettings::describeParameters() const
{
    juce::String table;
    // Parameters that are not ranged are left out, the same parameters set skips.
    for (auto* p : gathered->getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (parameter == nullptr)
            continue;
        juce::String values;
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
            values = choice->choices.joinIntoString (" | ");
        else if (parameter->isBoolean())
            values = "on | off";
        else
        {
            const auto range = parameter->getNormalisableRange().getRange();
            const auto unit = unitOf (*parameter);
            // A 0 to 1 range also mentions percent because set divides a "%" value by 100 for
            // exactly those ranges.
            values = juce::String (range.getStart()) + " to " + juce::String (range.getEnd()) + (unit.isEmpty() ? "" : " " + unit)
                     + (juce::exactlyEqual (range.getStart(), 0.0f) && juce::exactlyEqual (range.getEnd(), 1.0f) ? " (or 0 to 100 %)" : "");
        }
        const auto defaultText = parameter->getText (parameter->getDefaultValue(), 100);
        // Padding aligns the name and ID columns; a name longer than 27 characters pushes the rest
        // of its row right.
        table << parameter->getName (100).paddedRight (' ', 27) << " " << parameter->getParameterID().paddedRight (' ', 22) << " "
              << values << "; default " << defaultText << "\n";
    }
    return table;
}

bool RenderSettings::usePreset (const juce::String& name, juce::String& error)
{
    // The name is checked against the list first, so an unknown name can get the closest
    // suggestions instead of only a load failure.
    if (! gathered->presets.getNames().contains (name))
    {
        const auto closest = closestMatches (name, gathered->presets.getNames());
        error = "no preset named \"" + name + "\" in " + gathered->getPresetsFolder().getFullPathName()
                + (closest.isEmpty() ? juce::String() : ", did you mean " + closest.joinIntoString (" or ") + "?")
                + " (--list-presets lists them)";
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
    // A missing path and an unreadable file give the same message.
    if (! file.existsAsFile() || ! file.loadFileAsData (data))
    {
        error = "cannot read the preset file " + file.getFullPathName();
        return false;
    }

    const auto document = state_document::parse (static_cast<const char*> (data.getData()), (int) data.getSize());
    // Text that does not parse and a parsed document that replaceState refuses both give the same
    // message.
    if (document == nullptr || ! state_document::replaceState (gathered->apvts, *document))
    {
        error = file.getFullPathName() + " is not a preset of this plug-in";
        return false;
    }
    return true;
}

bool RenderSettings::set (const juce::String& assignment, juce::String& error, juce::String& warning)
{
    // Only the first "=" splits, so the value may contain "=". For example, " Drive = 3 dB" gives
    // the name "Drive" and the text "3 dB".
    const auto name = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto text = assignment.fromFirstOccurrenceOf ("=", false, false).trim();
    if (! assignment.contains ("="))
    {
        error = "--set \"" + assignment + "\" is not Name=value";
        return false;
    }

    juce::RangedAudioParameter* parameter = nullptr;
    juce::StringArray names;
    // The loop does not stop at a match, so when several parameters match, the last one is used.
    // Every ranged name is collected for the suggestions.
    for (auto* p : gathered->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr)
        {
            names.add (ranged->getName (100));
            if (ranged->getName (100).equalsIgnoreCase (name) || ranged->getParameterID().equalsIgnoreCase (name))
                parameter = ranged;
        }

    if (parameter == nullptr)
    {
        const auto closest = closestMatches (name, names);
        error = "unknown parameter \"" + name + "\""
                + (closest.isEmpty() ? juce::String() : ", did you mean " + closest.joinIntoString (" or ") + "?")
                + " (--list-parameters lists them)";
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
    else if (text.trim().equalsIgnoreCase (static_cast<juce::AudioProcessorParameter*> (parameter)->getText (0.0f, 100))
             && ! parseTypedValueWithUnit (text))
    {
        position = 0.0f; // the word the parameter shows at the start of its range: "Off"
    }
    else if (auto typed = parseTypedValueWithUnit (text))
    {
        const auto range = parameter->getNormalisableRange().getRange();
        const auto unit = unitOf (*parameter);
        const auto fromZeroToOne = juce::exactlyEqual (range.getStart(), 0.0f) && juce::exactlyEqual (range.getEnd(), 1.0f);
        // For example, "50 %" on a 0 to 1 parameter becomes 0.5. "50 %" on a dB parameter fails
        // below, as does any unit that differs from the parameter's own.
        if (typed->unit == "%" && fromZeroToOne)
            typed->number /= 100.0f;
        else if (typed->unit.isNotEmpty() && typed->unit != unit)
        {
            error = parameter->getName (100) + " is " + (unit.isEmpty() ? juce::String ("a number without a unit") : "in " + unit)
                    + (fromZeroToOne ? " (or %)" : "") + ", not " + typed->unit + " (\"" + text + "\")";
            return false;
        }
        // A range's contains excludes its end, so the end value is checked separately. On 20 to
        // 20000, 20000 gives no warning, while 25000 warns and is clipped to 20000.
        if (! range.contains (typed->number) && ! juce::exactlyEqual (typed->number, range.getEnd()))
            warning = parameter->getName (100) + ": " + text + " is outside " + juce::String (range.getStart()) + " to "
                      + juce::String (range.getEnd()) + ", set to " + juce::String (range.clipValue (typed->number));
        position = parameter->convertTo0to1 (range.clipValue (typed->number));
    }

    if (! position)
    {
        error = "\"" + text + "\" is no value for " + parameter->getName (100);
        return false;
    }

    parameter->setValueNotifyingHost (*position);
    return true;
}

bool RenderSettings::listensToKey() const
{
    // Either key switch above its midpoint is enough.
    for (const auto* id : { "fet_extKey", "ds_extKey" })
        if (gathered->apvts.getRawParameterValue (id)->load() > 0.5f)
            return true;
    return false;
}

void RenderSettings::applyTo (TovrinChannelStripProcessor& processor) const
{
    // The gathered processor is only read, so the same settings can be applied to each file's
    // processor in turn.
    ParameterSnapshot::capture (*gathered).apply (processor);
}

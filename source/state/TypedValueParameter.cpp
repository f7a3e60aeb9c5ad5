/*
 * Turns typed text into a parameter position. parseTypedValueWithUnit matches a signed decimal
 * with at most one unit and spells that unit the way the parameter shows it. getValueForText first
 * accepts the parameter's start-of-range text; otherwise it clips the parsed number into the
 * range, or keeps the current position.
 */
#include "TypedValueParameter.h"

#include <regex>

std::optional<TypedValue> parseTypedValueWithUnit (const juce::String& text)
{
    // A signed decimal number, then at most one of the units, any case, spaces around.
    static const std::regex pattern (R"(^\s*([+-]?(?:\d+(?:[.,]\d*)?|[.,]\d+))\s*(k|khz|hz|db|%)?\s*$)",
                                     std::regex::icase);
    std::smatch match;
    const auto typed = text.toStdString();
    if (! std::regex_match (typed, match, pattern))
        return std::nullopt;

    const auto number = juce::String (match[1].str()).replaceCharacter (',', '.').getFloatValue();
    const auto unit = juce::String (match[2].str()).toLowerCase();
    // Both "k" and "khz" start with k, so "2.2k" and "2.2 kHz" each give 2200 with the unit "Hz".
    if (unit.startsWith ("k"))
        return TypedValue { number * 1000.0f, "Hz" };
    return TypedValue { number, unit == "hz" ? "Hz" : unit == "db" ? "dB" : unit };
}

float TypedValueParameter::getValueForText (const juce::String& text) const
{
    const auto& parameter = static_cast<const juce::AudioProcessorParameter&> (*this);
    if (text.trim().equalsIgnoreCase (parameter.getText (0.0f, 100)))
        return 0.0f;

    const auto typed = parseTypedValueWithUnit (text);
    if (! typed || (typed->unit == "%" && getLabel() != "%"))
        return convertTo0to1 (get());
    return convertTo0to1 (getNormalisableRange().getRange().clipValue (typed->number));
}

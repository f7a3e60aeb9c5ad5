#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

/** A number as engineers type it: "1k", "1.5k", "2.2 kHz", "800 Hz", "-3 dB", "+4.5", "40 %",
    with a point or a comma as decimal mark, and its unit: "Hz" (also for "k" and "kHz", the
    number then in hertz), "dB", "%" or none. Nothing for text that is not such a number. */
struct TypedValue
{
    float number;
    juce::String unit;
};
std::optional<TypedValue> parseTypedValueWithUnit (const juce::String& text);

/** A continuous parameter that takes typed values in that form, from the editor's value boxes
    and from the host's text entry alike: a value outside the range goes to its nearest end,
    text that is not a number leaves the value as it is. A percentage counts only where the
    parameter's label is "%"; the text the parameter shows at the start of its range ("Off")
    is that value. Its text stays the framework's unless the attributes give another. */
class TypedValueParameter : public juce::AudioParameterFloat
{
public:
    using juce::AudioParameterFloat::AudioParameterFloat;

    float getValueForText (const juce::String& text) const override;
};

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Every parameter's value, normalised, in the order of the processor's parameter list: one
    complete setting of the strip. */
struct ParameterSnapshot
{
    std::vector<float> values;

    static ParameterSnapshot capture (const juce::AudioProcessor& processor);

    /** Sets every parameter whose value differs, as one change the host can undo: the changed
        parameters' gestures all begin, the values are set, then the gestures all end. */
    void apply (juce::AudioProcessor& processor) const;

    /** The values as "PARAM" children (id, value in real units) of an element. */
    void writeTo (const juce::AudioProcessor& processor, juce::XmlElement& element) const;

    /** The values of the element's "PARAM" children, by id; a parameter the element does not
        name keeps its value from fallback. */
    static ParameterSnapshot readFrom (const juce::AudioProcessor& processor, const juce::XmlElement& element,
                                       const ParameterSnapshot& fallback);

    bool operator== (const ParameterSnapshot& other) const { return values == other.values; }
    bool operator!= (const ParameterSnapshot& other) const { return values != other.values; }
};

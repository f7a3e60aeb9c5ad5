/*
 * Captures, applies and stores every parameter's normalised value in parameter-list order. capture
 * and apply work on the live processor, and apply wraps the changed parameters in gestures so that
 * the host sees one change. writeTo and readFrom translate to and from "PARAM" children keyed by
 * parameter ID in real units, so a stored setting can be read back by name, with values the
 * element lacks taken from a fallback snapshot.
 */
#include "ParameterSnapshot.h"

ParameterSnapshot ParameterSnapshot::capture (const juce::AudioProcessor& processor)
{
    ParameterSnapshot snapshot;
    for (auto* parameter : processor.getParameters())
        snapshot.values.push_back (parameter->getValue());
    return snapshot;
}

void ParameterSnapshot::apply (juce::AudioProcessor& processor) const
{
    const auto& parameters = processor.getParameters();
    // A snapshot of a different length, such as one left empty, changes nothing.
    if ((size_t) parameters.size() != values.size())
        return;

    // Only differing parameters are touched, so unchanged ones send the host no gesture or value.
    std::vector<juce::AudioProcessorParameter*> changed;
    for (size_t i = 0; i < values.size(); ++i)
        if (! juce::exactlyEqual (parameters[(int) i]->getValue(), values[i]))
            changed.push_back (parameters[(int) i]);

    // All gestures open before any value is set, and all close after, so the host can group the
    // changes.
    for (auto* parameter : changed)
        parameter->beginChangeGesture();
    for (auto* parameter : changed)
        parameter->setValueNotifyingHost (values[(size_t) parameter->getParameterIndex()]);
    for (auto* parameter : changed)
        parameter->endChangeGesture();
}

void ParameterSnapshot::writeTo (const juce::AudioProcessor& processor, juce::XmlElement& element) const
{
    const auto& parameters = processor.getParameters();
    // Stops at the shorter of the two lists.
    for (size_t i = 0; i < values.size() && i < (size_t) parameters.size(); ++i)
    {
        // Only ranged parameters have an ID and a range to convert with; others are not written.
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) i]))
        {
            auto* child = element.createNewChildElement ("PARAM");
            child->setAttribute ("id", ranged->paramID);
            // Example: a normalised 0.5 on a range running linearly from 20 to 20020 is written as
            // 10020.
            child->setAttribute ("value", (double) ranged->convertFrom0to1 (values[i]));
        }
    }
}

ParameterSnapshot ParameterSnapshot::readFrom (const juce::AudioProcessor& processor, const juce::XmlElement& element,
                                               const ParameterSnapshot& fallback)
{
    // Every value starts from the fallback, so parameters missing, unranged or unreadable in the
    // element keep it.
    auto snapshot = fallback;
    const auto& parameters = processor.getParameters();
    for (size_t i = 0; i < snapshot.values.size() && i < (size_t) parameters.size(); ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) i]);
        if (ranged == nullptr)
            continue;

        // The first child with the ID is taken whatever its tag, and is skipped when that tag is
        // not "PARAM".
        const auto* child = element.getChildByAttribute ("id", ranged->paramID);
        if (child == nullptr || ! child->hasTagName ("PARAM") || ! child->hasAttribute ("value"))
            continue;

        const auto value = child->getDoubleAttribute ("value");
        // A value that is not finite is ignored; a finite one outside the range is converted by
        // the parameter's own range.
        if (std::isfinite (value))
            snapshot.values[i] = ranged->convertTo0to1 ((float) value);
    }
    return snapshot;
}

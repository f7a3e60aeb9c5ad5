#pragma once

#include "../PluginProcessor.h"

#include <optional>

/** The settings a render applies to each file's processor: a preset, then the values set on
    the command line, in that order. */
class RenderSettings
{
public:
    /** Takes the preset named in the presets folder (factory or the user's). False, with a
        message, when there is none or it is no preset. */
    bool usePreset (const juce::String& name, juce::String& error);

    /** Takes a preset file at any path. */
    bool usePresetFile (const juce::File& file, juce::String& error);

    /** Adds "Name=value": the parameter by the name hosts show or by its ID (any case), the
        value as the value boxes take it ("2.2 kHz", "-3 dB"), with the parameter's own unit
        or none; on/off, yes/no, true/false or 1/0 for a switch; an item's text or its index
        for the chain order; a percentage for a parameter from 0 to 1. False, with a message
        naming it (and the closest names), for an unknown parameter, a value that is not one
        or a unit that is not the parameter's. A number outside the range is taken to its end,
        with a warning. */
    bool set (const juce::String& assignment, juce::String& error, juce::String& warning);

    /** The presets in the presets folder, factory and the user's. */
    juce::StringArray presetNames() const;

    /** A table of the parameters: name, ID, range and unit or items, default. */
    juce::String describeParameters() const;

    /** Whether the compressor or the de-esser listens to a key with these settings. */
    bool listensToKey() const;

    /** Puts the settings into a processor's parameters. */
    void applyTo (TovrinChannelStripProcessor& processor) const;

private:
    /** The processor the settings are gathered in; its values are copied to each file's. */
    std::unique_ptr<TovrinChannelStripProcessor> gathered = std::make_unique<TovrinChannelStripProcessor>();
};

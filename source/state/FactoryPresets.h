#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <utility>
#include <vector>

/** The presets the plug-in ships: settings a mixing engineer reaches for first, written into
    the presets folder so that they appear, load and can be changed like the user's own. */
namespace factory_presets
{
struct Preset
{
    const char* name;
    const char* purpose;
    std::vector<std::pair<const char*, float>> settings; // parameter ID and value; the rest stay at their defaults
};

const std::vector<Preset>& all();

/** The state document of a preset: the defaults' state with the preset's settings in it. */
juce::ValueTree stateOf (const Preset& preset, const juce::ValueTree& defaults);

/** Writes each preset into the folder once. A file of that name is never replaced, and a
    preset named in the record of installed ones (beside the folder) is not written again,
    so one that the user deleted stays deleted. */
void installMissing (const juce::File& presetsFolder, const juce::ValueTree& defaults);

/** The record of the presets written once, one name a line. */
juce::File installedRecord (const juce::File& presetsFolder);
} // namespace factory_presets

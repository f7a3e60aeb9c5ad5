#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The user's preset files: the folder, listing, saving with its outcome, loading, and the
    presets the plug-in writes there itself (Default and the factory presets). */
class PresetLibrary
{
public:
    /** Presets of the parameter tree, in the folder "<productName>/Presets" of the user's
        application data. */
    PresetLibrary (juce::AudioProcessorValueTreeState& state, const juce::String& productName);

    /** The presets folder, created (with missing parents) when it does not exist. */
    juce::File getFolder() const;

    /** Preset names in the folder: sorted ignoring case, "Default" first when present. */
    juce::StringArray getNames() const;

    /** What became of a save: anything but `saved` wrote nothing. */
    enum class Save
    {
        saved,
        blankName,
        nameWithSlash,     // it would name a file in another folder
        dotName,           // "." or "..", the folder itself or its parent
        nameTooLong,       // no room in a file name for it and its temporary file's additions
        folderNotWritable,
        writeFailed
    };

    /** Writes the current parameters as the preset `name` (trimmed), replacing any file of
        that name, and says how it went. */
    Save save (const juce::String& name);

    /** Replaces the parameters with the preset `name`. Returns false, changing nothing, when
        the file is missing, unparsable or holds a foreign document. */
    bool load (const juce::String& name);

    /** Writes "Default" with the current (default) parameters when no such file exists, and
        each factory preset that was never written before. */
    void writeMissingPresets();

private:
    /** The file for a typed name, or an empty File when the name would leave the folder. */
    juce::File getFile (const juce::String& name) const;
    bool writeStateTo (const juce::File& file);

    juce::AudioProcessorValueTreeState& state;
    juce::String productName;
};

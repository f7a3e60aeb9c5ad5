/*
 * Stores named presets as state documents in a "Presets" folder under the user's application data
 * folder, one ".xml" file per name. getFile turns a name into a path that stays directly in that
 * folder, save checks a name before writing the current state there, and load parses a file and
 * replaces the processor state with it. writeMissingPresets fills the folder with a "Default"
 * preset and the factory presets.
 */
#include "PresetLibrary.h"
#include "FactoryPresets.h"
#include "StateDocument.h"

namespace
{
const juce::String presetExtension { ".xml" };

/** A preset is written to a temporary file beside it, named after it with "_temp" and up to
    eight hex digits added, then moved into place: both names must fit in a file name's 255 bytes. */
constexpr size_t longestNameBytes = 255 - sizeof ("_temp12345678.xml") + 1;
} // namespace

PresetLibrary::PresetLibrary (juce::AudioProcessorValueTreeState& stateToUse, const juce::String& product)
    : state (stateToUse), productName (product)
{
}

juce::File PresetLibrary::getFolder() const
{
    auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                      .getChildFile (productName)
                      .getChildFile ("Presets");

    // Created on demand; a failure is not reported here, and save checks the folder itself.
    if (! folder.isDirectory())
        folder.createDirectory();

    return folder;
}

juce::File PresetLibrary::getFile (const juce::String& name) const
{
    // These names could point outside the folder or at the folder itself, so they get no file.
    if (name.isEmpty() || name == "." || name == ".." || name.containsAnyOf ("/\\"))
        return {};

    const auto folder = getFolder();

    // Built by hand rather than with getChildFile, which would expand a leading '~'.
    const juce::File file (folder.getFullPathName() + juce::File::getSeparatorString() + name + presetExtension);

    // Any name that still lands elsewhere gets the empty File, which callers treat as no preset.
    if (file.getParentDirectory() != folder)
        return {};

    return file;
}

juce::StringArray PresetLibrary::getNames() const
{
    juce::StringArray names;

    for (const auto& file : getFolder().findChildFiles (juce::File::findFiles, false, "*" + presetExtension))
        names.add (file.getFileNameWithoutExtension());

    // Sorted ignoring case, then "Default" is moved to the front when present.
    names.sort (true);

    if (names.contains ("Default"))
    {
        names.removeString ("Default");
        names.insert (0, "Default");
    }

    return names;
}

PresetLibrary::Save PresetLibrary::save (const juce::String& name)
{
    const auto trimmed = name.trim();

    // Each rejected name gets its own result, so the editor can say what was wrong.
    if (trimmed.isEmpty())
        return Save::blankName;
    if (trimmed.containsAnyOf ("/\\"))
        return Save::nameWithSlash;
    if (trimmed == "." || trimmed == "..")
        return Save::dotName;
    // The limit is 255 - 18 + 1 = 238 bytes, since sizeof counts the null after the 17-character
    // suffix; a 238-byte name plus that suffix makes exactly 255.
    if (trimmed.getNumBytesAsUTF8() > longestNameBytes)
        return Save::nameTooLong;

    const auto folder = getFolder();
    if (! folder.isDirectory() || ! folder.hasWriteAccess())
        return Save::folderNotWritable;

    const auto file = getFile (trimmed);
    // An empty File from getFile counts as a failed write.
    return file != juce::File() && writeStateTo (file) ? Save::saved : Save::writeFailed;
}

bool PresetLibrary::load (const juce::String& name)
{
    const auto file = getFile (name);

    if (! file.existsAsFile())
        return false;

    juce::MemoryBlock text;
    if (! file.loadFileAsData (text))
        return false;

    // The whole file is read as bytes and parsed from memory; an unparsable file or a state the
    // processor refuses gives false.
    const auto xml = state_document::parse (static_cast<const char*> (text.getData()), (int) text.getSize());
    return xml != nullptr && state_document::replaceState (state, *xml);
}

void PresetLibrary::writeMissingPresets()
{
    const auto folder = getFolder();
    const auto defaultFile = folder.getChildFile ("Default" + presetExtension);

    // "Default" is the state at the time of the call, and it is written only when the file is
    // missing.
    if (! defaultFile.existsAsFile())
        writeStateTo (defaultFile);

    // The current state is the base into which each factory preset's values are laid.
    factory_presets::installMissing (folder, state.copyState());
}

bool PresetLibrary::writeStateTo (const juce::File& file)
{
    return state_document::write (state.copyState(), file);
}

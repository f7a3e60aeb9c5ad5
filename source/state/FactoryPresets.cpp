/*
 * Holds the shipped presets as lists of parameter IDs and values, turns each into a full state
 * document by laying its values over a copy of a defaults tree, and writes the ones not yet
 * installed into the presets folder. A text file in the folder's parent lists the names already
 * installed, one per line, and installMissing consults and extends it so that each preset is
 * written at most once.
 */
#include "FactoryPresets.h"
#include "StateDocument.h"

namespace factory_presets
{
const std::vector<Preset>& all()
{
    // Built once, on the first call, and kept for the whole run; all nine presets share the same
    // list of IDs to look up in the defaults tree.
    static const std::vector<Preset> presets {
        { "Vocal - Gentle", "a clean vocal: rumble gone, a little presence and air, light compression",
          { { "ssl_hpfFreq", 80.0f }, { "ssl_lmfGain", -2.0f }, { "ssl_lmfFreq", 300.0f }, { "ssl_hmfGain", 2.0f },
            { "ssl_hmfFreq", 3000.0f }, { "ssl_hfGain", 2.0f }, { "ssl_hfFreq", 10000.0f }, { "fet_bypass", 0.0f },
            { "fet_inputGain", 2.0f } } },
        { "Vocal - Upfront De-essed", "a vocal in front of a dense mix: presence, firm compression, sibilance tamed",
          { { "ssl_hpfFreq", 100.0f }, { "ssl_hmfGain", 4.0f }, { "ssl_hmfFreq", 4000.0f }, { "ssl_hmfQ", 0.8f },
            { "fet_bypass", 0.0f }, { "fet_inputGain", 12.0f }, { "fet_outputGain", -2.0f }, { "ds_bypass", 0.0f },
            { "ds_freq", 4500.0f }, { "ds_threshold", -36.0f }, { "ds_range", 12.0f } } },
        { "Spoken Voice", "podcast and voice-over: hum and boom away, clear, even, no harsh esses",
          { { "ssl_hpfFreq", 90.0f }, { "ssl_lpfFreq", 16000.0f }, { "ssl_lmfGain", -3.0f }, { "ssl_lmfFreq", 250.0f },
            { "ssl_hmfGain", 2.0f }, { "ssl_hmfFreq", 2500.0f }, { "fet_bypass", 0.0f }, { "fet_inputGain", 8.0f },
            { "ds_bypass", 0.0f }, { "ds_freq", 5000.0f }, { "ds_threshold", -30.0f }, { "ds_range", 6.0f } } },
        { "Kick", "weight at 60 Hz, the boxy 350 Hz scooped out, beater click, punch",
          { { "ssl_hpfFreq", 30.0f }, { "ssl_lfBell", 1.0f }, { "ssl_lfGain", 4.0f }, { "ssl_lfFreq", 60.0f },
            { "ssl_lmfGain", -4.0f }, { "ssl_lmfFreq", 350.0f }, { "ssl_lmfQ", 1.5f }, { "ssl_hmfGain", 3.0f },
            { "ssl_hmfFreq", 4000.0f }, { "fet_bypass", 0.0f }, { "fet_inputGain", 6.0f } } },
        { "Snare", "body at 200 Hz, crack at 5 kHz, some air, compressed for snap",
          { { "ssl_hpfFreq", 80.0f }, { "ssl_lmfGain", 2.0f }, { "ssl_lmfFreq", 200.0f }, { "ssl_hmfGain", 3.0f },
            { "ssl_hmfFreq", 5000.0f }, { "ssl_hfGain", 2.0f }, { "ssl_hfFreq", 10000.0f }, { "fet_bypass", 0.0f },
            { "fet_inputGain", 8.0f } } },
        { "Bass DI", "a DI'd bass: solid low end, less mud, some growl, string noise rolled off, even level",
          { { "ssl_hpfFreq", 35.0f }, { "ssl_lpfFreq", 8000.0f }, { "ssl_lfGain", 3.0f }, { "ssl_lfFreq", 80.0f },
            { "ssl_lmfGain", -3.0f }, { "ssl_lmfFreq", 250.0f }, { "ssl_hmfGain", 2.0f }, { "ssl_hmfFreq", 900.0f },
            { "fet_bypass", 0.0f }, { "fet_inputGain", 10.0f } } },
        { "Acoustic Guitar", "a miked acoustic: less boom at 250 Hz, sparkle on top, gentle compression",
          { { "ssl_hpfFreq", 80.0f }, { "ssl_lmfGain", -3.0f }, { "ssl_lmfFreq", 250.0f }, { "ssl_hfGain", 3.0f },
            { "ssl_hfFreq", 10000.0f }, { "fet_bypass", 0.0f }, { "fet_inputGain", 2.0f } } },
        { "Drum Bus", "glue for a drum group: a touch of low end and air, firm compression",
          { { "ssl_hpfFreq", 30.0f }, { "ssl_lfGain", 2.0f }, { "ssl_lfFreq", 80.0f }, { "ssl_hfGain", 2.0f },
            { "ssl_hfFreq", 10000.0f }, { "fet_bypass", 0.0f }, { "fet_inputGain", 10.0f },
            { "fet_outputGain", -3.0f } } },
        { "Backing Vocals - Wide", "backing vocals thickened with MicroShift, kept out of the lead's way",
          { { "ssl_hpfFreq", 120.0f }, { "ssl_lmfGain", -2.0f }, { "ssl_lmfFreq", 400.0f }, { "ssl_hfGain", 2.0f },
            { "ssl_hfFreq", 10000.0f }, { "fet_bypass", 0.0f }, { "fet_inputGain", 6.0f }, { "ds_bypass", 0.0f },
            { "ds_freq", 6000.0f }, { "ds_threshold", -30.0f }, { "ds_range", 8.0f }, { "ms_bypass", 0.0f },
            { "ms_mix", 0.35f } } },
    };
    // Callers get a reference to the one static list, so nothing is copied.
    return presets;
}

juce::ValueTree stateOf (const Preset& preset, const juce::ValueTree& defaults)
{
    // A deep copy: setting values on it leaves the caller's defaults tree unchanged.
    auto state = defaults.createCopy();
    for (const auto& [id, value] : preset.settings)
    {
        // Each parameter is a child of the state whose "id" property names it; the first child
        // with that ID is the one changed.
        auto param = state.getChildWithProperty ("id", juce::String (id));
        // Debug builds stop here when a preset names an ID the defaults do not hold.
        jassert (param.isValid());
        // The value goes in as given, with no conversion, and no undo manager is passed.
        param.setProperty ("value", value, nullptr);
    }
    return state;
}

juce::File installedRecord (const juce::File& presetsFolder)
{
    // In the parent folder rather than among the presets, so the record is never listed or loaded
    // as one.
    return presetsFolder.getParentDirectory().getChildFile ("Installed factory presets.txt");
}

void installMissing (const juce::File& presetsFolder, const juce::ValueTree& defaults)
{
    // Without the folder nothing is written or recorded, so a later call installs them all.
    if (! presetsFolder.isDirectory())
        return;

    const auto record = installedRecord (presetsFolder);
    juce::StringArray installed;
    // A missing or empty record gives no names, so every preset is considered uninstalled.
    installed.addLines (record.loadFileAsString());

    // The count before the loop tells whether the record needs rewriting at the end.
    const auto before = installed.size();
    for (const auto& preset : all())
    {
        // The match is on the exact name string.
        if (installed.contains (preset.name))
            continue;

        // A file the user already has under this name is theirs: it stays, and counts as installed.
        const auto file = presetsFolder.getChildFile (juce::String (preset.name) + ".xml");
        // A preset whose write fails is not recorded and is tried again on the next call. Example:
        // on a first run with an empty folder and no record, all nine are written and the record
        // gets nine lines; if the user then deletes one file, its name stays listed and it is not
        // written again.
        if (file.exists() || state_document::write (stateOf (preset, defaults), file))
            installed.add (preset.name);
    }

    // The record is rewritten only when a name was added, each name on its own line with a final
    // newline.
    if (installed.size() != before)
        record.replaceWithText (installed.joinIntoString ("\n") + "\n");
}
} // namespace factory_presets

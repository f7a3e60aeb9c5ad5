/*
 * Drives the preset box and save button against real files in an emptied presets folder. The tests
 * cover which files become items and in what order, that picking an item loads it and the controls
 * follow, and that re-picking, rebuilding the list, or picking a broken, foreign or deleted preset
 * changes no parameter. The helpers write preset files, read the box's items back, and select an
 * item by its text with a synchronous notification, as a user's pick would.
 */
#include "PluginEditor.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

namespace
{
void writePreset (const juce::File& folder, const juce::String& name, const juce::String& body)
{
    // A failed ASSERT here leaves only this helper; the calling test carries on.
    ASSERT_TRUE (folder.getChildFile (name).replaceWithText (body));
}

juce::StringArray itemsOf (juce::ComboBox& box)
{
    juce::StringArray items;
    for (int i = 0; i < box.getNumItems(); ++i)
    {
        // Each item's id is also checked to be its index plus one.
        EXPECT_EQ (box.getItemId (i), i + 1);
        items.add (box.getItemText (i));
    }
    return items;
}

/** Picks an item as a user would: the box notifies its onChange. */
void pick (juce::ComboBox& box, const juce::String& text)
{
    // No match selects nothing. sendNotificationSync runs the box's onChange before pick returns.
    for (int i = 0; i < box.getNumItems(); ++i)
        if (box.getItemText (i) == text)
            box.setSelectedItemIndex (i, juce::sendNotificationSync);
}
} // namespace

TEST (PresetBar, ListsPresetsWithDefaultFirst)
{
    TovrinChannelStripProcessor processor;
    auto folder = emptyPresetsFolder (processor);
    // Only .xml files become items: c.txt and the directory named x.xml are left out. Default
    // comes first, then A before b.
    for (auto name : { "b.xml", "A.xml", "Default.xml", "c.txt" })
        writePreset (folder, name, "<PARAMETERS/>");
    ASSERT_TRUE (folder.getChildFile ("x.xml").createDirectory());

    TovrinChannelStripEditor editor (processor);
    EXPECT_EQ (itemsOf (*editor.presetBox), (juce::StringArray { "Default", "A", "b" }));
    // Nothing is selected at first, so the box shows empty text beside its "Preset..."
    // placeholder.
    EXPECT_EQ (editor.presetBox->getText(), "");
    EXPECT_EQ (editor.presetBox->getTextWhenNothingSelected(), "Preset...");
    EXPECT_EQ (editor.saveButton->getButtonText(), "Save");
    EXPECT_EQ (editor.saveButton->getName(), "Save");
}

TEST (PresetBar, AnEmptyFolderGivesAnEmptyList)
{
    TovrinChannelStripProcessor processor;
    emptyPresetsFolder (processor);
    TovrinChannelStripEditor editor (processor);
    EXPECT_EQ (editor.presetBox->getNumItems(), 0);
    EXPECT_EQ (editor.presetBox->getText(), "");
}

TEST (PresetBar, PickingAPresetLoadsItAndTheControlsFollow)
{
    TovrinChannelStripProcessor processor;
    auto folder = emptyPresetsFolder (processor);
    writePreset (folder, "Bright.xml", "<PARAMETERS><PARAM id=\"ssl_hfGain\" value=\"7\"/></PARAMETERS>");
    writePreset (folder, "Dark.xml", "<PARAMETERS><PARAM id=\"ssl_hfGain\" value=\"-7\"/></PARAMETERS>");
    TovrinChannelStripEditor editor (processor);

    pick (*editor.presetBox, "Bright");
    EXPECT_EQ (rawValue (processor, "ssl_hfGain"), 7.0f);
    // The knob follows the loaded value.
    EXPECT_EQ (editor.hfGainKnob->slider.getValue(), 7.0);

    // Picking the item that is already selected does not load it again.
    setValue (processor, "ssl_hfGain", 1.0f);
    pick (*editor.presetBox, "Bright");
    // Re-picking the selected item sends no change, so the manual value of 1 stays.
    EXPECT_EQ (rawValue (processor, "ssl_hfGain"), 1.0f);

    pick (*editor.presetBox, "Dark");
    EXPECT_EQ (rawValue (processor, "ssl_hfGain"), -7.0f);

    // A rebuilt list keeps the shown name and loads nothing.
    setValue (processor, "ssl_hfGain", 2.0f);
    editor.refreshPresetList();
    EXPECT_EQ (editor.presetBox->getText(), "Dark");
    // Rebuilding the list keeps Dark shown and loads nothing, so the value stays at 2.
    EXPECT_EQ (rawValue (processor, "ssl_hfGain"), 2.0f);
}

TEST (PresetBar, BrokenForeignOrVanishedPresetsChangeNothing)
{
    TovrinChannelStripProcessor processor;
    auto folder = emptyPresetsFolder (processor);
    writePreset (folder, "Broken.xml", "<PARAMETERS><PARAM");
    writePreset (folder, "Foreign.xml", "<OTHER><PARAM id=\"ssl_hfGain\" value=\"9\"/></OTHER>");
    writePreset (folder, "Gone.xml", "<PARAMETERS><PARAM id=\"ssl_hfGain\" value=\"9\"/></PARAMETERS>");
    TovrinChannelStripEditor editor (processor);
    // Gone.xml is deleted after the editor has listed it, so the item remains but its file is
    // missing.
    folder.getChildFile ("Gone.xml").deleteFile();
    setValue (processor, "ssl_hfGain", 3.0f);

    for (auto name : { "Broken", "Foreign", "Gone" })
    {
        pick (*editor.presetBox, name);
        // The box shows the picked name even when the load changes nothing.
        EXPECT_EQ (editor.presetBox->getText(), name);
        EXPECT_EQ (rawValue (processor, "ssl_hfGain"), 3.0f) << name;
    }
}

TEST (PresetBar, ANewEditorShowsNoPresetEvenAfterOneWasLoaded)
{
    TovrinChannelStripProcessor processor;
    auto folder = emptyPresetsFolder (processor);
    writePreset (folder, "Bright.xml", "<PARAMETERS><PARAM id=\"ssl_hfGain\" value=\"7\"/></PARAMETERS>");
    {
        TovrinChannelStripEditor editor (processor);
        pick (*editor.presetBox, "Bright");
        ASSERT_EQ (editor.presetBox->getText(), "Bright");
    }
    TovrinChannelStripEditor next (processor);
    EXPECT_EQ (next.presetBox->getText(), "");
    // The parameter loaded earlier stays at 7, yet the new editor's box starts empty.
    EXPECT_EQ (rawValue (processor, "ssl_hfGain"), 7.0f);
}

// The save dialog in a real window: these tests need a display (the test command starts a
// virtual one when there is none).
#include "PluginEditor.h"
#include "gui/WindowHelpers.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

namespace
{

// Each test opens the save dialog by calling the save button's onClick directly; without a display
// the whole test is skipped.
struct SaveDialog : ::testing::Test
{
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "needs a display";
        // The folder is emptied before the editor is made, and the preset box then starts with no
        // text, which EscapeAndBlankNamesWriteNothing and AFolderThatCannotBeMadeIsTold expect.
        folder = emptyPresetsFolder (processor);
        editor = std::make_unique<TovrinChannelStripEditor> (processor);
    }

    void TearDown() override
    {
        // The editor is destroyed before the processor, and messages are pumped so that windows
        // closing with it finish closing.
        editor.reset();
        pumpMessages (20);
    }

    juce::AlertWindow* openDialog()
    {
        editor->saveButton->onClick();
        // Returns nullptr if nothing is modal or if the modal component is not an AlertWindow.
        return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    }

    /** Types a name into the open dialog and dismisses it with a key. */
    void answer (const juce::String& name, int keyCode)
    {
        auto* dialog = openDialog();
        ASSERT_NE (dialog, nullptr);
        // Passing false sets the text without sending a change notification.
        dialog->getTextEditor ("name")->setText (name, false);
        static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (keyCode));
        pumpMessages();
        // The key must have closed every modal window, so a name that raises an error message
        // fails here.
        ASSERT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    }

    juce::StringArray filesInFolder() const
    {
        juce::StringArray names;
        // Files and directories are listed, without descending into subfolders, and sorted so
        // comparisons do not depend on the order the file system returns.
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (f.getFileName());
        names.sort (true);
        return names;
    }

    TovrinChannelStripProcessor processor;
    juce::File folder;
    std::unique_ptr<TovrinChannelStripEditor> editor;
};
} // namespace

TEST_F (SaveDialog, ShowsTheGermanTextsAndInitialName)
{
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Preset speichern");
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "Mein Preset");
    EXPECT_EQ (dialog->getNumButtons(), 2);
    EXPECT_EQ (dialog->getButton (0)->getButtonText(), "Speichern");
    EXPECT_EQ (dialog->getButton (1)->getButtonText(), "Abbrechen");
    EXPECT_TRUE (dialog->isOnDesktop());

    // Escape dismisses the dialog, so no modal window is left open at teardown.
    static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    pumpMessages();
}

TEST_F (SaveDialog, ReturnSavesTheTrimmedNameAndSelectsItWithoutReloading)
{
    setValue (processor, "ssl_lfGain", 4.0f);
    // Leading and trailing spaces are trimmed from the file name and the shown name; with one
    // preset in the folder, its item id is 1.
    answer ("  Warm Vocal  ", juce::KeyPress::returnKey);

    EXPECT_EQ (filesInFolder(), (juce::StringArray { "Warm Vocal.xml" }));
    EXPECT_EQ (editor->presetBox->getText(), "Warm Vocal");
    EXPECT_EQ (editor->presetBox->getSelectedId(), 1);

    // Changed settings saved again under the shown name replace the file and stay selected.
    setValue (processor, "ssl_lfGain", -2.0f);
    // Saving under the same name again replaces the file rather than adding a second one.
    answer ("Warm Vocal", juce::KeyPress::returnKey);
    EXPECT_EQ (filesInFolder(), (juce::StringArray { "Warm Vocal.xml" }));
    EXPECT_EQ (editor->presetBox->getSelectedId(), 1);
    EXPECT_EQ (rawValue (processor, "ssl_lfGain"), -2.0f);
    const auto xml = juce::parseXML (folder.getChildFile ("Warm Vocal.xml"));
    ASSERT_NE (xml, nullptr);
    // Each parameter is stored as a child element found by its id attribute, with its value in a
    // value attribute.
    EXPECT_EQ (xml->getChildByAttribute ("id", "ssl_lfGain")->getDoubleAttribute ("value"), -2.0);
}

// Opened, the dialog's name field has the keyboard with its text selected: typing at once,
// without a click, replaces the offered name.
TEST_F (SaveDialog, TypingAtOnceReplacesTheOfferedName)
{
    // The editor has to be on the desktop and visible so that typing sent through the X server
    // reaches the dialog.
    editor->addToDesktop (0);
    editor->setVisible (true);
    pumpMessages (200);

    ASSERT_NE (openDialog(), nullptr);
    pumpMessages (300);
    // Keys are typed with a 30 ms delay between them.
    xdotool ({ "type", "--delay", "30", "Gesang Strophe" });
    xdotool ({ "key", "Return" });
    pumpMessages (500);

    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    EXPECT_EQ (filesInFolder(), (juce::StringArray { "Gesang Strophe.xml" }));
    EXPECT_EQ (editor->presetBox->getText(), "Gesang Strophe");
}

TEST_F (SaveDialog, TheInitialNameSavesMeinPreset)
{
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    // Return with the offered name left untouched saves it.
    static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages();
    EXPECT_EQ (filesInFolder(), (juce::StringArray { "Mein Preset.xml" }));
}

TEST_F (SaveDialog, EscapeAndBlankNamesWriteNothing)
{
    answer ("Kept Out", juce::KeyPress::escapeKey);
    answer ("   ", juce::KeyPress::returnKey);
    answer ("", juce::KeyPress::returnKey);
    EXPECT_TRUE (filesInFolder().isEmpty());
    // Escape, a name of spaces only and an empty name all close the dialog without a message, and
    // the preset box stays empty.
    EXPECT_EQ (editor->presetBox->getText(), "");
}

// A save that writes nothing says why in a message window, in German, and the box keeps the
// name it showed; the message goes with Return.
TEST_F (SaveDialog, ASaveThatWritesNothingIsToldAndLeavesTheBoxAsItWas)
{
    // This first save gives the box a name to compare against after each failure.
    answer ("Vorher", juce::KeyPress::returnKey);
    ASSERT_EQ (editor->presetBox->getText(), "Vorher");
    // A directory now takes the path where a preset named "Locked" would be written, so that save
    // fails.
    ASSERT_TRUE (folder.getChildFile ("Locked.xml").getChildFile ("inside").createDirectory());

    const auto outside = folder.getParentDirectory();
    // Files are counted recursively in the folder's parent, so that anything written outside the
    // folder, such as through "../../escape", changes the count.
    const auto before = outside.findChildFiles (juce::File::findFilesAndDirectories, true).size();

    // Each name is paired with the reason line that should follow the common title in the message;
    // "Lang" repeated 70 times gives 280 characters.
    const std::pair<juce::String, const char*> cases[] = {
        { "../../escape", "Der Name darf keine Schr\xc3\xa4gstriche enthalten." },
        { "sub/Name", "Der Name darf keine Schr\xc3\xa4gstriche enthalten." },
        { "/tmp/tovrin-dialog-absolute", "Der Name darf keine Schr\xc3\xa4gstriche enthalten." },
        { "..", "\xe2\x80\x9e.\xe2\x80\x9c und \xe2\x80\x9e..\xe2\x80\x9c sind als Name nicht erlaubt." },
        { juce::String::repeatedString ("Lang", 70), "Der Name ist zu lang." },
        { "Locked", "Die Preset-Datei konnte nicht geschrieben werden." },
    };

    for (const auto& [name, line] : cases)
    {
        SCOPED_TRACE (name);
        auto* dialog = openDialog();
        ASSERT_NE (dialog, nullptr);
        dialog->getTextEditor ("name")->setText (name, false);
        static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        pumpMessages();

        // A failed save leaves an AlertWindow with the reason as the modal component, and the
        // preset box keeps "Vorher".
        auto* message = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (message, nullptr) << "no message";
        EXPECT_EQ (message->getName(), "Preset nicht gespeichert");
        EXPECT_EQ (message->getDescription(), "Preset nicht gespeichert. " + juce::String::fromUTF8 (line));
        EXPECT_TRUE (message->isOnDesktop());
        EXPECT_EQ (editor->presetBox->getText(), "Vorher");

        static_cast<juce::Component*> (message)->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        pumpMessages();
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    }

    // Only the earlier save and the blocking directory are left in the folder.
    EXPECT_EQ (filesInFolder(), (juce::StringArray { "Locked.xml", "Vorher.xml" }));
    EXPECT_EQ (outside.findChildFiles (juce::File::findFilesAndDirectories, true).size(), before);
    EXPECT_FALSE (juce::File ("/tmp/tovrin-dialog-absolute.xml").exists());
}

TEST_F (SaveDialog, AFolderThatCannotBeMadeIsTold)
{
    // A plain file replaces the folder, so the folder cannot be made when saving.
    ASSERT_TRUE (folder.deleteRecursively());
    ASSERT_TRUE (folder.replaceWithText ("not a folder"));

    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages();

    auto* message = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (message, nullptr);
    EXPECT_EQ (message->getDescription(), "Preset nicht gespeichert. Der Preset-Ordner ist nicht beschreibbar.");
    // Nothing was saved, so the box still has no text.
    EXPECT_EQ (editor->presetBox->getText(), "");

    // Closing the editor closes the message with it.
    editor.reset();
    pumpMessages();
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    // Removes the plain file that stood in the folder's place.
    ASSERT_TRUE (folder.deleteFile());
}

TEST_F (SaveDialog, ClosingTheEditorWithTheDialogOpenDropsTheOutcome)
{
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    dialog->getTextEditor ("name")->setText ("Orphan", false);

    // Destroying the editor while the dialog is open closes the dialog, and no file is written,
    // even though a name was typed.
    editor.reset();
    pumpMessages();

    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << "the dialog closes with the editor";
    EXPECT_TRUE (filesInFolder().isEmpty());
}

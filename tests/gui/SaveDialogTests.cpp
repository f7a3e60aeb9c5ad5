// The save dialog in a real window: these tests need a display (the test command starts a
// virtual one when there is none).
#include "PluginEditor.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

namespace juce::detail
{
// JUCE's Linux message loop step; the plug-in's code is built without modal loops, so the
// tests pump messages with it directly.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace
{
void pumpMessages (int milliseconds = 100)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
}

struct SaveDialog : ::testing::Test
{
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "needs a display";
        folder = emptyPresetsFolder (processor);
        editor = std::make_unique<TovrinChannelStripEditor> (processor);
    }

    void TearDown() override
    {
        editor.reset();
        pumpMessages (20);
    }

    juce::AlertWindow* openDialog()
    {
        editor->saveButton->onClick();
        return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    }

    /** Types a name into the open dialog and dismisses it with a key. */
    void answer (const juce::String& name, int keyCode)
    {
        auto* dialog = openDialog();
        ASSERT_NE (dialog, nullptr);
        dialog->getTextEditor ("name")->setText (name, false);
        static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (keyCode));
        pumpMessages();
        ASSERT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    }

    juce::StringArray filesInFolder() const
    {
        juce::StringArray names;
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

    static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    pumpMessages();
}

TEST_F (SaveDialog, ReturnSavesTheTrimmedNameAndSelectsItWithoutReloading)
{
    setValue (processor, "ssl_lfGain", 4.0f);
    answer ("  Warm Vocal  ", juce::KeyPress::returnKey);

    EXPECT_EQ (filesInFolder(), (juce::StringArray { "Warm Vocal.xml" }));
    EXPECT_EQ (editor->presetBox->getText(), "Warm Vocal");
    EXPECT_EQ (editor->presetBox->getSelectedId(), 1);

    // Changed settings saved again under the shown name replace the file and stay selected.
    setValue (processor, "ssl_lfGain", -2.0f);
    answer ("Warm Vocal", juce::KeyPress::returnKey);
    EXPECT_EQ (filesInFolder(), (juce::StringArray { "Warm Vocal.xml" }));
    EXPECT_EQ (editor->presetBox->getSelectedId(), 1);
    EXPECT_EQ (rawValue (processor, "ssl_lfGain"), -2.0f);
    const auto xml = juce::parseXML (folder.getChildFile ("Warm Vocal.xml"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByAttribute ("id", "ssl_lfGain")->getDoubleAttribute ("value"), -2.0);
}

TEST_F (SaveDialog, TheInitialNameSavesMeinPreset)
{
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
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
    EXPECT_EQ (editor->presetBox->getText(), "");
}

TEST_F (SaveDialog, NamesThatWouldLeaveTheFolderWriteNothing)
{
    const auto outside = folder.getParentDirectory();
    const auto before = outside.findChildFiles (juce::File::findFilesAndDirectories, true).size();

    for (auto name : { "../Escaped", "sub/Name", "..", ".", "/tmp/tovrin-dialog-absolute" })
    {
        answer (name, juce::KeyPress::returnKey);
        EXPECT_EQ (editor->presetBox->getText(), juce::String (name).trim()) << name;
        EXPECT_EQ (editor->presetBox->getSelectedId(), 0) << name;
    }

    EXPECT_TRUE (filesInFolder().isEmpty());
    EXPECT_EQ (outside.findChildFiles (juce::File::findFilesAndDirectories, true).size(), before);
    EXPECT_FALSE (juce::File ("/tmp/tovrin-dialog-absolute.xml").exists());
}

TEST_F (SaveDialog, AFileThatCannotBeWrittenLeavesTheListAsItWas)
{
    ASSERT_TRUE (folder.getChildFile ("Locked.xml").getChildFile ("inside").createDirectory());
    answer ("Locked", juce::KeyPress::returnKey);
    EXPECT_TRUE (folder.getChildFile ("Locked.xml").isDirectory());
    EXPECT_EQ (editor->presetBox->getNumItems(), 0);
    EXPECT_EQ (editor->presetBox->getText(), "Locked");
}

TEST_F (SaveDialog, ClosingTheEditorWithTheDialogOpenDropsTheOutcome)
{
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    dialog->getTextEditor ("name")->setText ("Orphan", false);

    editor.reset();
    pumpMessages();

    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << "the dialog closes with the editor";
    EXPECT_TRUE (filesInFolder().isEmpty());
}

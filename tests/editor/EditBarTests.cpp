/*
 * Drives the editor's edit bar and its keyboard shortcuts against the processor's edit history and
 * A/B comparison. The first test shows that one knob gesture becomes one undo step. It shows that
 * command-z, command-shift-z and command-y walk back and forth through that step, and that
 * switching from A to B is itself an undoable step. The second test saves a preset, loads it
 * through the preset box, and checks that one undo restores every parameter the load changed.
 */
#include "PluginEditor.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

TEST (EditBar, ButtonsAndKeysUndoRedoAndCompare)
{
    TovrinChannelStripProcessor processor;
    TovrinChannelStripEditor editor (processor);
    auto& bar = editor.editBar;
    EXPECT_FALSE (bar.undoButton.isEnabled());
    EXPECT_FALSE (bar.redoButton.isEnabled());
    EXPECT_TRUE (bar.aButton.getToggleState());
    EXPECT_EQ (bar.copyButton.getButtonText(), "A>B");

    {
        // What the knob does for a typed value or a wheel move: one gesture around the change.
        juce::Slider::ScopedDragNotification gesture (editor.lmfGainKnob->slider);
        // The scoped drag notification brackets the change, so the history records it as one
        // gesture and the undo button becomes enabled.
        editor.lmfGainKnob->slider.setValue (5.0, juce::sendNotificationSync);
    }
    EXPECT_TRUE (bar.undoButton.isEnabled());

    const auto ctrl = juce::ModifierKeys::commandModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('z', ctrl, 0)));
    EXPECT_FLOAT_EQ (rawValue (processor, "ssl_lmfGain"), 0.0f);
    EXPECT_EQ (editor.lmfGainKnob->slider.getValue(), 0.0);
    EXPECT_TRUE (bar.redoButton.isEnabled());
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('Z', ctrl | shift, 0)));
    EXPECT_FLOAT_EQ (rawValue (processor, "ssl_lmfGain"), 5.0f);
    // Undo again so that command-y has a step to redo, which brings the value back to 5.
    editor.keyPressed (juce::KeyPress ('z', ctrl, 0));
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('y', ctrl, 0)));
    EXPECT_FLOAT_EQ (rawValue (processor, "ssl_lmfGain"), 5.0f);
    // keyPressed returns false for a key it does not handle, leaving it to other handlers.
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress ('z', {}, 0))) << "a plain z is not undo";

    // Calling onClick directly stands in for a click. B holds 0 for lmfGain because only A was
    // edited, and the copy button's text flips direction with the active slot.
    bar.bButton.onClick();
    EXPECT_EQ (processor.abComparison.getActive(), ABComparison::Slot::b);
    EXPECT_TRUE (bar.bButton.getToggleState());
    EXPECT_FALSE (bar.aButton.getToggleState());
    EXPECT_EQ (bar.copyButton.getButtonText(), "B>A");
    EXPECT_FLOAT_EQ (rawValue (processor, "ssl_lmfGain"), 0.0f);

    // The slot switch is on the history, so undoing it returns to A with its 5.0.
    bar.undoButton.onClick();
    EXPECT_EQ (processor.abComparison.getActive(), ABComparison::Slot::a);
    EXPECT_TRUE (bar.aButton.getToggleState());
    EXPECT_FLOAT_EQ (rawValue (processor, "ssl_lmfGain"), 5.0f);
}

TEST (EditBar, APresetLoadIsOneStep)
{
    TovrinChannelStripProcessor processor;
    emptyPresetsFolder (processor);
    setValue (processor, "ssl_hfGain", 6.0f);
    setValue (processor, "fet_outputGain", 3.0f);
    ASSERT_EQ (processor.presets.save ("Bright"), PresetLibrary::Save::saved);
    setValue (processor, "ssl_hfGain", 0.0f);
    setValue (processor, "fet_outputGain", 0.0f);

    TovrinChannelStripEditor editor (processor);
    // The list is refreshed so that the preset saved before the editor existed is an item the box
    // can select.
    editor.refreshPresetList();
    editor.presetBox->setText ("Bright", juce::sendNotificationSync);
    ASSERT_FLOAT_EQ (rawValue (processor, "ssl_hfGain"), 6.0f);

    processor.editHistory.undo();
    EXPECT_FLOAT_EQ (rawValue (processor, "ssl_hfGain"), 0.0f);
    EXPECT_FLOAT_EQ (rawValue (processor, "fet_outputGain"), 0.0f);
    // canUndo is false after one undo, so the load was recorded as a single step covering both
    // parameters.
    EXPECT_FALSE (processor.editHistory.canUndo());
}

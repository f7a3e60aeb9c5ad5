// Tooltips in a real window: the mouse resting on a control shows its line.
#include "PluginEditor.h"
#include "gui/WindowHelpers.h"

#include <gtest/gtest.h>

TEST (TooltipWindow, RestingTheMouseOnAKnobShowsItsLine)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    TovrinChannelStripProcessor processor;
    auto editor = std::make_unique<TovrinChannelStripEditor> (processor);
    // The editor gets its own window at (40, 40), and messages are pumped so the window is shown
    // before the pointer moves.
    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (0);
    editor->setVisible (true);
    pumpMessages (300);
    ASSERT_FALSE (editor->tooltipWindow.isVisible());

    auto& knob = editor->hmfQKnob->slider;
    const auto centre = knob.getScreenBounds().getCentre();
    // The pointer rests 8 pixels above the knob's centre.
    xdotool ({ "mousemove", juce::String (centre.x), juce::String (centre.y - 8) });

    // The tooltip is polled in 50 ms slices for up to 3000 ms, since it appears only after the
    // pointer has rested.
    const auto end = juce::Time::getMillisecondCounter() + 3000;
    while (! editor->tooltipWindow.isVisible() && juce::Time::getMillisecondCounter() < end)
        pumpMessages (50);

    EXPECT_TRUE (editor->tooltipWindow.isVisible());
    EXPECT_EQ (editor->tooltipWindow.getTipFor (knob), "HMF Q: width of the high-mid band, 0.3 (wide) to 5 (narrow)");

    // The pointer is moved away before the editor is destroyed.
    xdotool ({ "mousemove", "0", "0" });
    editor.reset();
    pumpMessages (20);
}

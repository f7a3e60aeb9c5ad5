// The editor in a real window, driven by the X server's mouse and keyboard: tooltips and the
// window-size menu.
#include "PluginEditor.h"
#include "gui/WindowHelpers.h"

#include <gtest/gtest.h>

namespace
{
/** The editor in a window of its own at (40, 40), in front with the keyboard: tooltips show
    for the application that has it. */
std::unique_ptr<TovrinChannelStripEditor> showEditor (TovrinChannelStripProcessor& processor)
{
    auto editor = std::make_unique<TovrinChannelStripEditor> (processor);
    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (0);
    editor->setVisible (true);
    editor->toFront (true);
    pumpMessages (300);
    return editor;
}

/** A right-click on the editor's banner, its own surface, with time for the menu to open. */
void rightClickTheBanner (TovrinChannelStripEditor& editor)
{
    const auto banner = editor.localPointToGlobal (juce::Point<int> (300, 14));
    xdotool ({ "mousemove", juce::String (banner.x), juce::String (banner.y), "click", "3" });
    pumpMessages (500);
}
} // namespace

TEST (TooltipWindow, RestingTheMouseOnAKnobShowsItsLine)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    TovrinChannelStripProcessor processor;
    auto editor = showEditor (processor);
    ASSERT_FALSE (editor->tooltipWindow.isVisible());

    auto& knob = editor->hmfQKnob->slider;
    const auto centre = knob.getScreenBounds().getCentre();
    xdotool ({ "mousemove", juce::String (centre.x), juce::String (centre.y - 8) });

    pumpMessagesUntil ([&] { return editor->tooltipWindow.isVisible(); });

    EXPECT_TRUE (editor->tooltipWindow.isVisible());
    EXPECT_EQ (editor->tooltipWindow.getTipFor (knob), "HMF Q: width of the high-mid band, 0.3 (wide) to 5 (narrow)");

    xdotool ({ "mousemove", "0", "0" });
    editor.reset();
    pumpMessages (20);
}

// A right-click on the banner offers the window sizes; picking 150 % with the keyboard scales
// the editor.
TEST (EditorWindow, ARightClickOnTheBannerOffersTheSizes)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    TovrinChannelStripProcessor processor;
    auto editor = showEditor (processor);

    rightClickTheBanner (*editor);
    for (int i = 0; i < 4; ++i) // 75, 100, 125, 150 %
        xdotool ({ "key", "Down" });
    xdotool ({ "key", "Return" });

    pumpMessagesUntil ([&] { return editor->getZoom() == 1.5f; });

    EXPECT_EQ (editor->getZoom(), 1.5f);
    EXPECT_EQ (editor->getScreenBounds().getWidth(), 1860);

    editor->setZoom (1.0f);
    editor.reset();
    pumpMessages (20);
}

// The size menu, still open when the editor closes, closes with it.
TEST (EditorWindow, AnOpenSizeMenuClosesWithTheEditor)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    TovrinChannelStripProcessor processor;
    auto editor = showEditor (processor);

    auto& desktop = juce::Desktop::getInstance();
    const auto windowsWithTheEditor = desktop.getNumComponents();

    rightClickTheBanner (*editor);
    ASSERT_EQ (desktop.getNumComponents(), windowsWithTheEditor + 1) << "the menu is open";

    editor.reset();
    pumpMessages (300);
    EXPECT_EQ (desktop.getNumComponents(), windowsWithTheEditor - 1) << "editor and menu are gone";
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
}

// The response view opened from its button, a handle dragged with the X server's mouse, and the
// drag undone and redone from the keyboard.
TEST (EditorWindow, DraggingAHandleMovesTheBandAndTheKeysUndoAndRedoIt)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    TovrinChannelStripProcessor processor;
    auto editor = showEditor (processor);
    auto value = [&processor] (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); };

    const auto button = editor->editBar.viewButton.getScreenBounds().getCentre();
    xdotool ({ "mousemove", juce::String (button.x), juce::String (button.y), "click", "1" });
    pumpMessagesUntil ([&] { return editor->responseView.isShowing(); });
    ASSERT_TRUE (editor->isResponseViewOpen());
    pumpMessages (200);

    auto& view = editor->responseView;
    const auto from = view.localPointToGlobal (view.handlePosition (ResponseCurve::Stage::lmf)).roundToInt();
    const auto to = view.localPointToGlobal (juce::Point<float> (view.xForFrequency (1500.0), view.yForGain (6.0))).roundToInt();
    xdotool ({ "mousemove", juce::String (from.x), juce::String (from.y), "mousedown", "1" });
    pumpMessages (50);
    for (int step = 1; step <= 5; ++step)
    {
        const auto at = from + (to - from) * step / 5;
        xdotool ({ "mousemove", juce::String (at.x), juce::String (at.y) });
        pumpMessages (30);
    }
    xdotool ({ "mouseup", "1" });
    pumpMessagesUntil ([&] { return value ("ssl_lmfGain") > 5.0f; });

    EXPECT_NEAR (value ("ssl_lmfFreq"), 1500.0f, 40.0f);
    EXPECT_NEAR (value ("ssl_lmfGain"), 6.0f, 0.3f);
    const auto dragged = std::pair { value ("ssl_lmfFreq"), value ("ssl_lmfGain") };

    xdotool ({ "key", "ctrl+z" });
    pumpMessagesUntil ([&] { return value ("ssl_lmfGain") == 0.0f; });
    EXPECT_EQ (value ("ssl_lmfFreq"), 600.0f);
    EXPECT_EQ (value ("ssl_lmfGain"), 0.0f);

    xdotool ({ "key", "ctrl+shift+z" });
    pumpMessagesUntil ([&] { return value ("ssl_lmfGain") != 0.0f; });
    EXPECT_EQ (std::pair (value ("ssl_lmfFreq"), value ("ssl_lmfGain")), dragged);

    editor->setResponseViewOpen (false);
    xdotool ({ "mousemove", "0", "0" });
    editor.reset();
    pumpMessages (20);
}

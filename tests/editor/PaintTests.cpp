/*
 * Renders the editor into snapshots and samples pixels to check the background, panel bodies,
 * meter wells, divider, fader line and banner colours, including when every section is collapsed.
 * It also walks every slider's text box to check that each box takes its outline colour from the
 * editor's look and feel.
 */
#include "PluginEditor.h"

#include <gtest/gtest.h>

namespace
{
// Scans the area row by row and stops at the first matching pixel; an empty area gives false.
bool containsColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y) == colour)
                return true;
    return false;
}
} // namespace

TEST (EditorPainting, DrawsBackgroundPanelsMeterWellsAndTheFader)
{
    TovrinChannelStripProcessor processor;
    TovrinChannelStripEditor editor (processor);
    // The snapshot renders the editor with all its children.
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds());

    EXPECT_EQ (image.getPixelAt (5, 5), juce::Colour (0xFF1C1D20)) << "window background";
    EXPECT_EQ (image.getPixelAt (14, 330), juce::Colour (0xFF2A2C30)) << "filter panel body";
    EXPECT_EQ (image.getPixelAt (734, 150), juce::Colour (0xFF101113)) << "compressor meter well";
    // The divider line at y 372 differs from the background, while y 366 just above it is plain
    // background.
    EXPECT_NE (image.getPixelAt (300, 372), juce::Colour (0xFF1C1D20)) << "divider at y = 372";
    EXPECT_EQ (image.getPixelAt (300, 366), juce::Colour (0xFF1C1D20));
    EXPECT_TRUE (containsColour (image, editor.outputFader->getBounds(), juce::Colour (0xFFE0A13A))) << "amber fader line";
    EXPECT_TRUE (containsColour (image, { 10, 0, 200, 28 }, juce::Colour (0xFFD8DADF))) << "banner text";
}

TEST (EditorPainting, CollapsedSectionsStillPaintTheirPanels)
{
    TovrinChannelStripProcessor processor;
    TovrinChannelStripEditor editor (processor);
    for (auto* panel : { &editor.filterPanel, &editor.equaliserPanel, &editor.compressorPanel, &editor.deEsserPanel,
                         &editor.microShiftPanel, &editor.outputPanel })
        panel->collapseButton.onClick();

    const auto image = editor.createComponentSnapshot (editor.getLocalBounds());
    EXPECT_EQ (image.getWidth(), 228);
    // x = 14 falls inside the collapsed filter panel (10 to 38), and x = 42 in the gap before the
    // next panel (38 to 46).
    EXPECT_EQ (image.getPixelAt (14, 300), juce::Colour (0xFF2A2C30)) << "collapsed filter panel";
    EXPECT_EQ (image.getPixelAt (42, 300), juce::Colour (0xFF1C1D20)) << "gap between panels";
    EXPECT_TRUE (containsColour (image, editor.compressorPanel.getBounds(), juce::Colour (0xFFE0A13A)))
        << "the compressor's rotated title in its accent colour";
}

// Every value box takes its colours from the editor's look and feel, whose text-box outline is
// transparent, even though the boxes were made before their sliders had a parent.
TEST (EditorPainting, ValueBoxesFollowTheLookAndFeelsColours)
{
    TovrinChannelStripProcessor processor;
    TovrinChannelStripEditor editor (processor);
    const auto& lookAndFeel = editor.getLookAndFeel();

    int boxes = 0;
    // A std::function lets the lambda call itself to reach components at any depth.
    std::function<void (juce::Component&)> visit = [&] (juce::Component& component)
    {
        if (auto* slider = dynamic_cast<juce::Slider*> (&component))
        {
            for (auto* child : slider->getChildren())
                if (auto* box = dynamic_cast<juce::Label*> (child))
                {
                    ++boxes;
                    // Each box must match the look and feel's text-box outline even though it was
                    // made before its slider had a parent.
                    EXPECT_EQ (box->findColour (juce::Label::outlineColourId),
                               lookAndFeel.findColour (juce::Slider::textBoxOutlineColourId));
                    EXPECT_TRUE (box->findColour (juce::Label::outlineColourId).isTransparent());
                }
        }
        for (auto* child : component.getChildren())
            visit (*child);
    };
    visit (editor);
    EXPECT_EQ (boxes, 22); // twenty-one knobs and the fader
}

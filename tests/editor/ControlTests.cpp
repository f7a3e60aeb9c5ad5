/*
 * Checks the editor's controls. KnobControl and FaderControl split their bounds between a caption
 * label and a slider. SectionPanel places its collapse button by width and forwards clicks only to
 * onToggle. ToggleControl works whether or not its id names a parameter. Finally a whole editor is
 * walked to check that each slider, switch, meter and the chain selector has a distinct,
 * single-line tooltip. Controls are built against a processor's apvts, so a processor must outlive
 * them.
 */
#include "PluginEditor.h"

#include <gtest/gtest.h>

using R = juce::Rectangle<int>;

TEST (Controls, KnobAndFaderGiveTheirCaptionTheTopAndTheSliderTheRest)
{
    TovrinChannelStripProcessor processor;
    struct Case
    {
        int width, height, caption;
        bool fader;
    };
    // The second and fourth cases make the height equal to the caption, leaving the slider zero
    // height.
    for (const auto& c : { Case { 62, 76, 14, false }, Case { 62, 10, 10, false }, Case { 30, 204, 16, true },
                           Case { 30, 12, 12, true } })
    {
        // Held as a plain Component so both kinds go through the same checks. slider and label
        // point into the object that control now owns.
        std::unique_ptr<juce::Component> control;
        juce::Slider* slider = nullptr;
        juce::Label* label = nullptr;
        if (c.fader)
        {
            auto fader = std::make_unique<FaderControl> (processor.apvts, "ssl_outputGain", "OUTPUT");
            slider = &fader->slider;
            label = &fader->label;
            control = std::move (fader);
        }
        else
        {
            auto knob = std::make_unique<KnobControl> (processor.apvts, "ssl_lfGain", "LF Gain");
            slider = &knob->slider;
            label = &knob->label;
            control = std::move (knob);
        }

        control->setSize (c.width, c.height);
        EXPECT_EQ (label->getBounds(), R (0, 0, c.width, c.caption));
        EXPECT_EQ (slider->getBounds(), R (0, c.caption, c.width, c.height - c.caption));
        EXPECT_EQ (slider->getTextBoxWidth(), 60);
        EXPECT_EQ (slider->getTextBoxHeight(), 16);
        EXPECT_EQ (slider->getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_TRUE (slider->isTextBoxEditable());
        EXPECT_EQ (slider->getSliderStyle(), c.fader ? juce::Slider::LinearVertical : juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (label->getFont().getHeight(), c.fader ? 12.0f : 11.0f);
    }
}

TEST (Controls, SectionPanelPlacesItsButtonAndCallsOnlyAGivenCallback)
{
    SectionPanel panel ("FILTER");
    EXPECT_EQ (panel.collapseButton.getButtonText(), "-");
    EXPECT_EQ (panel.accentColour, juce::Colour (0xFF8A8F98));
    EXPECT_FALSE (panel.collapsed);

    // Wide panels put the 18-wide button 2 pixels from the right edge (130 - 20 = 110). At 20
    // pixels the button shrinks to 16 wide at x = 2.
    for (const auto& [width, expected] : { std::pair { 130, R (110, 2, 18, 16) }, { 28, R (8, 2, 18, 16) },
                                           { 20, R (2, 2, 16, 16) } })
    {
        panel.setSize (width, 318);
        EXPECT_EQ (panel.collapseButton.getX(), expected.getX()) << width;
        EXPECT_EQ (panel.collapseButton.getWidth(), expected.getWidth()) << width;
        EXPECT_EQ (panel.collapseButton.getHeight(), 16);
    }

    // With onToggle unset, a click must do nothing, and above all must not throw.
    panel.collapseButton.onClick(); // no callback yet: nothing happens
    int calls = 0;
    panel.onToggle = [&calls] { ++calls; };
    panel.collapseButton.onClick();
    EXPECT_EQ (calls, 1);
    EXPECT_FALSE (panel.collapsed) << "the editor, not the panel, flips the flag";
}

TEST (Controls, AToggleWithAnUnknownIdWorksUnbound)
{
    TovrinChannelStripProcessor processor;
    // An id that names no parameter still gives a working button that holds its own state.
    ToggleControl toggle (processor.apvts, "no_such_parameter", "Ghost");
    toggle.setSize (80, 18);

    EXPECT_EQ (toggle.button.getButtonText(), "Ghost");
    EXPECT_EQ (toggle.button.getBounds(), R (0, 0, 80, 18));
    toggle.button.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (toggle.button.getToggleState());

    ToggleControl bound (processor.apvts, "ssl_phaseInvert", "Invert");
    bound.button.setToggleState (true, juce::sendNotificationSync);
    // A bound toggle writes through to the parameter synchronously, so its raw value reads 1 at
    // once.
    EXPECT_EQ (processor.apvts.getRawParameterValue ("ssl_phaseInvert")->load(), 1.0f);
}

// Every knob, the fader, every switch, every meter and the chain selector has a one-line
// tooltip from the table, which starts with what the control is called.
TEST (Controls, EveryControlMeterAndTheChainSelectorHasATooltip)
{
    TovrinChannelStripProcessor processor;
    TovrinChannelStripEditor editor (processor);

    std::vector<juce::Component*> pointedAt;
    // Walks the whole component tree recursively, collecting sliders, toggle buttons and the three
    // meter types.
    std::function<void (juce::Component&)> visit = [&] (juce::Component& component)
    {
        const auto isSwitch = dynamic_cast<juce::ToggleButton*> (&component) != nullptr;
        if (dynamic_cast<juce::Slider*> (&component) != nullptr || isSwitch || dynamic_cast<LevelMeter*> (&component) != nullptr
            || dynamic_cast<PeakRmsMeter*> (&component) != nullptr || dynamic_cast<CorrelationMeter*> (&component) != nullptr)
            pointedAt.push_back (&component);
        for (auto* child : component.getChildren())
            visit (*child);
    };
    visit (editor);
    // The chain selector is none of the collected kinds, so it is added by hand.
    pointedAt.push_back (editor.chainBox.get());
    ASSERT_EQ (pointedAt.size(), 22u + 15u + 5u + 1u); // knobs and fader, switches, meters, selector

    juce::StringArray seen;
    for (auto* component : pointedAt)
    {
        // The reference cast throws std::bad_cast, failing the test, if a component is not a
        // TooltipClient.
        const auto tip = dynamic_cast<juce::TooltipClient&> (*component).getTooltip();
        EXPECT_TRUE (tip.isNotEmpty()) << component->getName();
        // containsAnyOf tests each character, so either a carriage return or a line feed fails.
        EXPECT_FALSE (tip.containsAnyOf ("\r\n")) << tip;
        EXPECT_TRUE (tip.contains (": ")) << tip;
        seen.addIfNotAlreadyThere (tip);
    }
    // addIfNotAlreadyThere drops repeated texts, so equal sizes mean no two components share a
    // tooltip.
    EXPECT_EQ (seen.size(), (int) pointedAt.size()) << "one text for each";
    EXPECT_EQ (editor.hmfQKnob->slider.getTooltip(), "HMF Q: width of the high-mid band, 0.3 (wide) to 5 (narrow)");
    // The editor must hold its own tooltip window as a child for the tips to be shown.
    EXPECT_TRUE (editor.getChildren().contains (&editor.tooltipWindow));
}

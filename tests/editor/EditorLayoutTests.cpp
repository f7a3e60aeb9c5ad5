/*
 * Checks the editor's layout in pixels: where every component sits at 100 %, how collapsing a
 * section panel narrows the window and shifts what lies to its right, and what is restored on
 * expanding. It also checks how the chain selector and controls stay in step with parameters, and
 * how zoom and the response view scale and resize the window. The fixture owns one processor and
 * an editor built on it. openAt swaps in a zoomed editor, and scaled maps a component's bounds
 * through the editor's transform so layouts can be compared at any zoom. Zoom and the response
 * view's open state carry over to later editors, while collapse state does not.
 */
#include "PluginEditor.h"

#include <gtest/gtest.h>

namespace
{
using R = juce::Rectangle<int>;

// Each test gets a fresh processor and a 100 % editor on it, which openAt may replace.
struct EditorFixture : ::testing::Test
{
    TovrinChannelStripProcessor processor;
    std::unique_ptr<TovrinChannelStripEditor> editor = std::make_unique<TovrinChannelStripEditor> (processor);

    /** What a click on a panel's collapse button does. */
    static void click (SectionPanel& panel) { panel.collapseButton.onClick(); }

    /** A new editor, zoomed. */
    TovrinChannelStripEditor& openAt (float zoom)
    {
        // The new editor is built before the old one is released by the assignment, and its zoom
        // is set afterwards, so each call gives an editor at exactly the requested zoom.
        editor = std::make_unique<TovrinChannelStripEditor> (processor);
        editor->setZoom (zoom);
        return *editor;
    }

    /** Where a component of the editor is drawn, its zoom applied. */
    juce::Rectangle<float> scaled (juce::Component& component) const
    {
        // Bounds are kept in unscaled editor coordinates. Applying the editor's transform gives
        // where they land on screen, e.g. the save button's x of 1186 becomes 1779 at a zoom of
        // 1.5.
        return component.getBounds().toFloat().transformedBy (editor->getTransform());
    }
};
} // namespace

/** Where every component sits at 100 %, every section expanded. */
std::vector<std::pair<juce::Component*, R>> defaultLayout (TovrinChannelStripEditor& e)
{
    // Panels start at y 38, are 318 tall and leave 8 px between them: the filter panel spans 10 to
    // 140, so the equaliser starts at 148. The window is 1240 by 400.
    return {
        { e.saveButton.get(), { 1186, 12, 42, 24 } },   { e.presetBox.get(), { 1032, 12, 146, 24 } },
        { &e.chainLabel, { 470, 363, 150, 20 } },       { e.chainBox.get(), { 626, 363, 144, 20 } },
        { e.hqToggle.get(), { 780, 364, 46, 18 } },
        { &e.filterPanel, { 10, 38, 130, 318 } },       { &e.equaliserPanel, { 148, 38, 380, 318 } },
        { &e.compressorPanel, { 536, 38, 222, 318 } },  { &e.deEsserPanel, { 766, 38, 150, 318 } },
        { &e.microShiftPanel, { 924, 38, 130, 318 } },  { &e.outputPanel, { 1062, 38, 168, 318 } },
        { e.hpfOnToggle.get(), { 10, 58, 130, 18 } },   { e.hpfFreqKnob.get(), { 44, 77, 62, 76 } },
        { e.lpfOnToggle.get(), { 10, 156, 130, 18 } },  { e.lpfFreqKnob.get(), { 44, 175, 62, 76 } },
        { e.phaseInvertToggle.get(), { 10, 254, 65, 18 } }, { e.phaseRotateToggle.get(), { 75, 254, 65, 18 } },
        { e.phaseFreqKnob.get(), { 44, 273, 62, 76 } }, { e.lfGainKnob.get(), { 164, 59, 62, 76 } },
        { e.lfFreqKnob.get(), { 164, 137, 62, 76 } },   { e.lfBellToggle.get(), { 148, 214, 95, 18 } },
        { e.lmfGainKnob.get(), { 259, 59, 62, 76 } },   { e.lmfQKnob.get(), { 259, 215, 62, 76 } },
        { e.hfGainKnob.get(), { 449, 59, 62, 76 } },    { e.hfBellToggle.get(), { 433, 214, 95, 18 } },
        { e.eqOnToggle.get(), { 152, 334, 70, 18 } },   { e.eqAutoGainToggle.get(), { 228, 334, 90, 18 } },
        { e.fetBypassToggle.get(), { 536, 58, 119, 18 } }, { e.fetExtKeyToggle.get(), { 655, 58, 103, 18 } },
        { e.fetInputKnob.get(), { 559, 77, 62, 76 } },  { e.fetOutputKnob.get(), { 559, 155, 62, 76 } },
        { e.fetMixKnob.get(), { 559, 233, 62, 76 } },   { e.fetKeyHpfKnob.get(), { 655, 77, 62, 76 } },
        { &e.compressorGrLabel, { 727, 76, 31, 14 } },  { e.compressorGrMeter.get(), { 727, 94, 31, 138 } },
        { e.dsBypassToggle.get(), { 766, 58, 75, 18 } }, { e.dsExtKeyToggle.get(), { 841, 58, 75, 18 } },
        { e.dsRangeKnob.get(), { 789, 233, 62, 76 } },
        { e.msBypassToggle.get(), { 924, 58, 65, 18 } }, { e.msConstPowerMixToggle.get(), { 989, 58, 65, 18 } },
        { e.msMixKnob.get(), { 958, 77, 62, 76 } },     { &e.correlationLabel, { 924, 170, 130, 14 } },
        { e.correlationMeter.get(), { 924, 188, 130, 26 } }, { &e.inputMeterLabel, { 1067, 58, 48, 14 } },
        { e.inputMeter.get(), { 1067, 72, 48, 190 } },  { e.outputMeter.get(), { 1131, 72, 48, 190 } },
        { e.outputFader.get(), { 1195, 58, 30, 204 } },
    };
}

TEST_F (EditorFixture, DefaultLayoutPlacesEveryComponent)
{
    auto& e = *editor;
    const auto expected = defaultLayout (e);

    EXPECT_EQ (e.getWidth(), 1240);
    EXPECT_EQ (e.getHeight(), 400);
    for (const auto& [component, bounds] : expected)
    {
        // The component's name and the expected rectangle are streamed so a failure says which
        // component moved.
        EXPECT_EQ (component->getBounds(), bounds) << component->getName() << " expected at " << bounds.toString();
        EXPECT_TRUE (component->isVisible());
    }
}

TEST_F (EditorFixture, CollapsingEverySectionLeavesTheNarrowestWindow)
{
    auto& e = *editor;
    for (auto* panel : { &e.filterPanel, &e.equaliserPanel, &e.compressorPanel, &e.deEsserPanel, &e.microShiftPanel, &e.outputPanel })
        click (*panel);

    // Six collapsed panels are 28 wide with 8 px gaps, starting at 10, 46, 82, 118, 154 and 190.
    // The last ends at 218, and a 10 px margin gives 228.
    EXPECT_EQ (e.getWidth(), 228);
    EXPECT_EQ (e.getHeight(), 400);
    // The preset box and save button keep their distance from the right edge. The save button sits
    // 1240 − 1186 = 54 from it, so in a 228-wide window it sits at 174.
    EXPECT_EQ (e.presetBox->getBounds(), R (20, 12, 146, 24));
    EXPECT_EQ (e.saveButton->getBounds(), R (174, 12, 42, 24));
    // The chain row moves left by half the width lost, (1240 − 228) / 2 = 506, which is why the
    // label's x goes from 470 to −36.
    EXPECT_EQ (e.chainLabel.getBounds(), R (-36, 363, 150, 20));
    EXPECT_EQ (e.chainBox->getBounds(), R (120, 363, 144, 20));
    EXPECT_EQ (e.outputPanel.getBounds(), R (190, 38, 28, 318));

    // Every component listed for a section is hidden while that section is collapsed.
    for (auto* list : { &e.filterComponents, &e.equaliserComponents, &e.compressorComponents, &e.deEsserComponents,
                        &e.microShiftComponents, &e.outputComponents })
        for (auto* component : *list)
            EXPECT_FALSE (component->isVisible());
}

TEST_F (EditorFixture, CollapsingOneSectionShiftsTheOthersAndKeepsItsHiddenBounds)
{
    // Member pointers let one loop run over several panels. Each width is 1240 minus the panel's
    // width above 28: the filter loses 102, the equaliser 352 and the output panel 140.
    struct Case
    {
        SectionPanel TovrinChannelStripEditor::*panel;
        std::vector<juce::Component*> TovrinChannelStripEditor::*components;
        int width, hiddenCount;
    };
    const Case cases[] = {
        { &TovrinChannelStripEditor::filterPanel, &TovrinChannelStripEditor::filterComponents, 1138, 7 },
        { &TovrinChannelStripEditor::equaliserPanel, &TovrinChannelStripEditor::equaliserComponents, 888, 14 },
        { &TovrinChannelStripEditor::outputPanel, &TovrinChannelStripEditor::outputComponents, 1100, 5 },
    };

    for (const auto& c : cases)
    {
        // A fresh editor per case, so each collapse starts from the full layout.
        TovrinChannelStripEditor e (processor);
        auto& panel = e.*c.panel;
        const auto& hidden = e.*c.components;
        // The shift is what the panel lost, e.g. 1240 − 1138 = 102 = 130 − 28.
        const auto shift = 1240 - c.width;

        std::vector<R> before;
        std::vector<juce::Component*> everything;
        // Children and their old bounds are kept in matching order so that index i pairs them for
        // the checks after collapsing and expanding.
        for (auto* child : e.getChildren())
        {
            everything.push_back (child);
            before.push_back (child->getBounds());
        }

        click (panel);
        EXPECT_EQ (e.getWidth(), c.width);
        EXPECT_EQ (panel.getWidth(), 28);
        EXPECT_TRUE (panel.collapsed);
        EXPECT_EQ (panel.collapseButton.getButtonText(), "+");
        EXPECT_EQ ((int) hidden.size(), c.hiddenCount);

        for (size_t i = 0; i < everything.size(); ++i)
        {
            auto* child = everything[i];
            // The panel keeps its x when it collapses, so panel.getX() + 28 + shift is its old
            // right edge; for the filter panel that is 10 + 28 + 102 = 140. Children at or beyond
            // it count as right of the panel.
            const auto wasRightOfPanel = before[i].getX() >= panel.getX() + 28 + shift;
            const bool isHidden = std::find (hidden.begin(), hidden.end(), child) != hidden.end();

            if (isHidden)
            {
                EXPECT_FALSE (child->isVisible());
                // Hidden components keep their old rectangles, which is what lets expanding show
                // them in place again.
                EXPECT_EQ (child->getBounds(), before[i]) << "hidden components keep their bounds";
            }
            else if (child != &panel && child != e.presetBox.get() && child != e.saveButton.get() && child != &e.editBar
                     && child != &e.chainLabel && child != e.chainBox.get() && child != e.hqToggle.get())
            {
                // The panel, the header controls, the edit bar and the chain row follow their own
                // anchoring, shown in the test above, so they are left out here. Every other
                // visible child either stays put or moves left by exactly the lost width.
                EXPECT_EQ (child->getBounds(), wasRightOfPanel ? before[i].translated (-shift, 0) : before[i]);
            }
        }

        // A second click expands the panel again, and every child is back at its recorded bounds.
        click (panel);
        EXPECT_EQ (e.getWidth(), 1240);
        EXPECT_EQ (panel.collapseButton.getButtonText(), "-");
        EXPECT_FALSE (panel.collapsed);
        for (size_t i = 0; i < everything.size(); ++i)
            EXPECT_EQ (everything[i]->getBounds(), before[i]);
        for (auto* component : hidden)
            EXPECT_TRUE (component->isVisible());
    }
}

TEST_F (EditorFixture, ANewEditorStartsExpandedWhateverThePreviousOneWasLeftIn)
{
    click (editor->filterPanel);
    click (editor->deEsserPanel);
    // The fixture's editor is destroyed before the next one is built, so the new editor cannot
    // take its collapsed panels from a live sibling.
    editor.reset();

    TovrinChannelStripEditor next (processor);
    EXPECT_EQ (next.getWidth(), 1240);
    EXPECT_FALSE (next.filterPanel.collapsed);
    EXPECT_TRUE (next.hpfOnToggle->isVisible());
}

TEST_F (EditorFixture, TheChainSelectorFollowsAndSetsChainOrder)
{
    auto& box = *editor->chainBox;
    // Item ids run 1 to 6 and are one more than the chain_order value: selecting id 4 stores 3,
    // and setting the value to 5 selects id 6.
    const char* items[] = { "EQ > COMP > DE-ESS", "EQ > DE-ESS > COMP", "COMP > EQ > DE-ESS",
                            "COMP > DE-ESS > EQ", "DE-ESS > EQ > COMP", "DE-ESS > COMP > EQ" };
    ASSERT_EQ (box.getNumItems(), 6);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (box.getItemId (i), i + 1);
        EXPECT_EQ (box.getItemText (i), items[i]);
    }
    EXPECT_EQ (box.getSelectedId(), 1);

    box.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (processor.apvts.getRawParameterValue ("chain_order")->load(), 3.0f);

    auto* order = processor.apvts.getParameter ("chain_order");
    // convertTo0to1 turns the plain value into the normalised form that setValueNotifyingHost
    // takes, as host automation would send it.
    order->setValueNotifyingHost (order->convertTo0to1 (5.0f));
    EXPECT_EQ (box.getSelectedId(), 6);
}

TEST_F (EditorFixture, ControlsFollowParameterChangesFromOutside)
{
    // Parameters are set from outside the editor, as a host would set them, to show that the
    // controls follow.
    auto set = [this] (const char* id, float value)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    };

    set ("ssl_lfGain", 6.5f);
    set ("ssl_hpfOn", 0.0f);
    set ("ssl_outputGain", -3.0f);
    EXPECT_EQ (editor->lfGainKnob->slider.getValue(), 6.5);
    EXPECT_FALSE (editor->hpfOnToggle->button.getToggleState());
    EXPECT_EQ (editor->outputFader->slider.getValue(), -3.0);

    // A control moved by the user sets its parameter.
    editor->hmfQKnob->slider.setValue (2.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("ssl_hmfQ")->load(), 2.5f);
}

TEST_F (EditorFixture, ThirtySevenControlsAndNoneForTheInputTrim)
{
    // Every control's value, so that a change of the input trim can be shown to move none.
    auto controlValues = [this]
    {
        std::vector<double> values;
        for (auto* child : editor->getChildren())
        {
            // Children are sorted by control type. Labels, meters and panels match none of the
            // casts and add no value.
            if (auto* knob = dynamic_cast<KnobControl*> (child))
                values.push_back (knob->slider.getValue());
            else if (auto* fader = dynamic_cast<FaderControl*> (child))
                values.push_back (fader->slider.getValue());
            else if (auto* toggle = dynamic_cast<ToggleControl*> (child))
                values.push_back (toggle->button.getToggleState() ? 1.0 : 0.0);
        }
        return values;
    };

    const auto before = controlValues();
    // Thirty-seven knobs, faders and toggles are direct children of the editor.
    EXPECT_EQ (before.size(), 37u);

    auto* inputGain = processor.apvts.getParameter ("ssl_inputGain");
    inputGain->setValueNotifyingHost (inputGain->convertTo0to1 (12.0f));
    // ssl_inputGain has no control, so moving it leaves every value unchanged, while
    // ssl_outputGain drives the output fader and does change one.
    EXPECT_EQ (controlValues(), before);

    auto* outputGain = processor.apvts.getParameter ("ssl_outputGain");
    outputGain->setValueNotifyingHost (outputGain->convertTo0to1 (12.0f));
    EXPECT_NE (controlValues(), before);
}

// Zoom scales the window and every bound by its factor, collapsing resizes the window at every
// zoom, and the choice is kept for the next editor, outside the plug-in's state.
TEST_F (EditorFixture, ZoomScalesEveryBoundAndTheWindowAndIsRememberedOutsideTheState)
{
    juce::MemoryBlock stateBefore;
    // The state is captured so the test can later show that zoom choices leave the saved plug-in
    // state untouched.
    processor.getStateInformation (stateBefore);
    EXPECT_TRUE (editor->getTransform().isIdentity()) << "no transform at 100 %";

    for (const auto zoom : TovrinChannelStripEditor::zoomChoices)
    {
        SCOPED_TRACE (zoom);
        auto& e = openAt (zoom);

        // getBoundsInParent includes the transform, rounded to whole pixels, e.g. 1240 × 1.25 =
        // 1550.
        EXPECT_EQ (e.getBoundsInParent(), R (0, 0, juce::roundToInt (1240 * zoom), juce::roundToInt (400 * zoom)));
        for (const auto& [component, bounds] : defaultLayout (e))
            EXPECT_EQ (scaled (*component), bounds.toFloat() * zoom) << component->getName();

        click (e.filterPanel);
        // Collapsing works at every zoom: the window's scaled width is 1138 times the zoom.
        EXPECT_EQ (scaled (e), juce::Rectangle<float> (0.0f, 0.0f, 1138 * zoom, 400 * zoom));

        // A new editor opens at the zoom chosen last.
        EXPECT_EQ (TovrinChannelStripEditor (processor).getZoom(), zoom);
    }

    juce::MemoryBlock stateAfter;
    processor.getStateInformation (stateAfter);
    EXPECT_EQ (stateAfter, stateBefore);

    // Factors not on offer take the nearest one; a host's content scale multiplies the zoom.
    editor = std::make_unique<TovrinChannelStripEditor> (processor);
    editor->setZoom (1.4f);
    // 1.4 is not a choice on offer, so it snaps to 1.5.
    EXPECT_EQ (editor->getZoom(), 1.5f);
    editor->setScaleFactor (2.0f);
    // The host's content scale multiplies the zoom: 2 × 1.5 = 3.
    EXPECT_EQ (editor->getBoundsInParent(), R (0, 0, 1240 * 3, 400 * 3));
    editor->setZoom (1.0f);
    EXPECT_EQ (editor->getBoundsInParent(), R (0, 0, 1240 * 2, 400 * 2));
    editor->setScaleFactor (1.0f);
    // At a zoom of 1 and a scale of 1 the editor carries no transform at all.
    EXPECT_TRUE (editor->getTransform().isIdentity());
}

TEST_F (EditorFixture, TheResponseViewAddsItsRoomBelowAtEveryZoomAndIsRemembered)
{
    EXPECT_FALSE (editor->isResponseViewOpen());
    EXPECT_FALSE (editor->responseView.isVisible());
    EXPECT_FALSE (editor->editBar.viewButton.getToggleState());
    EXPECT_EQ (editor->getHeight(), 400);

    // What a click on the CURVE button does.
    editor->editBar.viewButton.setToggleState (true, juce::dontSendNotification);
    editor->editBar.viewButton.onClick();
    EXPECT_TRUE (editor->responseView.isVisible());
    // At 100 % the window grows to 630, as the loop below shows, so the view adds 230 px.
    EXPECT_EQ (editor->getHeight(), 400 + TovrinChannelStripEditor::responseViewHeight);

    for (const auto zoom : TovrinChannelStripEditor::zoomChoices)
    {
        SCOPED_TRACE (zoom);
        auto& e = openAt (zoom);

        EXPECT_TRUE (e.isResponseViewOpen()) << "a new editor opens with the view as it was left";
        // getSmallestIntegerContainer rounds outward, e.g. 630 × 1.25 = 787.5 becomes 788.
        EXPECT_EQ (e.getBoundsInParent(), (juce::Rectangle<float> (1240.0f, 630.0f) * zoom).getSmallestIntegerContainer());
        // The view keeps 10 px margins on each side, 1240 − 20 = 1220, and runs from y 394 to 620,
        // leaving 10 px below.
        EXPECT_EQ (scaled (e.responseView), juce::Rectangle<float> (10.0f, 394.0f, 1220.0f, 226.0f) * zoom);
        for (const auto& [component, bounds] : defaultLayout (e))
            EXPECT_EQ (scaled (*component), bounds.toFloat() * zoom) << component->getName();

        // Collapsed sections make the view narrower with the window.
        click (e.filterPanel);
        click (e.equaliserPanel);
        // Collapsing the filter (102) and the equaliser (352) leaves a 786-wide window, and 786 −
        // 20 = 766.
        EXPECT_EQ (scaled (e.responseView), juce::Rectangle<float> (10.0f, 394.0f, 766.0f, 226.0f) * zoom);
    }

    editor->setZoom (1.0f);
    // Closing the view at 100 % returns the height to 400, and the next editor opens with the view
    // closed.
    editor->setResponseViewOpen (false);
    EXPECT_EQ (editor->getHeight(), 400);
    EXPECT_FALSE (editor->responseView.isVisible());
    editor = std::make_unique<TovrinChannelStripEditor> (processor);
    EXPECT_FALSE (editor->isResponseViewOpen());
    EXPECT_EQ (editor->getBounds(), R (0, 0, 1240, 400));
}

#pragma once

#include "../state/EditHistory.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The header's tools: the switch that opens the response view, undo and redo, and the A/B
    comparison (the two slots and a copy from the one in use to the other). */
class EditBar : public juce::Component
{
public:
    EditBar (EditHistory& history, ABComparison& comparison);
    ~EditBar() override;

    void resized() override;

    /** The width the tools need at 100 %. */
    static constexpr int preferredWidth = 220;

    /** Shows the state of the history and the comparison. */
    void refresh();

    juce::TextButton viewButton { "CURVE" };
    juce::ShapeButton undoButton, redoButton;
    juce::TextButton aButton { "A" }, bButton { "B" }, copyButton;

private:
    EditHistory& history;
    ABComparison& comparison;
};

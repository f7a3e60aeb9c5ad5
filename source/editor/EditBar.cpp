/*
 * A header strip whose buttons drive an EditHistory and an ABComparison. Undo and redo call the
 * history directly, while slot switches and the copy run inside history.record. The constructor
 * claims both objects' onChange callbacks so that refresh mirrors their state, and the destructor
 * clears them again. Both objects are held by reference and are used throughout the bar's life.
 */
#include "EditBar.h"
#include "Palette.h"
#include "Tooltips.h"

namespace
{
/** A curved arrow pointing back to the left; mirrored, it points forward. */
juce::Path backArrow()
{
    juce::Path curve;
    curve.startNewSubPath (18.0f, 18.0f);
    curve.cubicTo (18.0f, 10.0f, 13.0f, 8.0f, 7.0f, 9.5f);

    juce::Path shape;
    // The curve is turned into a 2-pixel filled outline so a button that fills its shape still
    // draws it as a line. The triangle then adds the arrowhead at the curve's left end.
    juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (shape, curve);
    shape.addTriangle (2.5f, 10.5f, 8.5f, 5.0f, 9.5f, 14.0f);
    return shape;
}

void setUpIcon (juce::ShapeButton& button, const juce::Path& shape)
{
    // Keeps the size the layout gives the button and keeps the shape's proportions, with no drop
    // shadow.
    button.setShape (shape, false, true, false);
    button.setBorderSize (juce::BorderSize<int> (4));
}
} // namespace

EditBar::EditBar (EditHistory& h, ABComparison& c)
    : undoButton ("Undo", palette::light, palette::light.brighter(), palette::light.darker()),
      redoButton ("Redo", palette::light, palette::light.brighter(), palette::light.darker()),
      history (h), comparison (c)
{
    auto forwardArrow = backArrow();
    // ShapeButton scales its shape to fit the button, so the negative x coordinates left by the
    // mirroring need no shift.
    forwardArrow.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f));
    setUpIcon (undoButton, backArrow());
    setUpIcon (redoButton, forwardArrow);

    undoButton.onClick = [this] { history.undo(); };
    redoButton.onClick = [this] { history.redo(); };
    undoButton.setTooltip (tooltips::forKey ("undo"));
    redoButton.setTooltip (tooltips::forKey ("redo"));

    // The view button stays latched, and its on colour shows that the view is open.
    viewButton.setClickingTogglesState (true);
    viewButton.setTooltip (tooltips::forKey ("responseView"));

    aButton.setConnectedEdges (juce::Button::ConnectedOnRight);
    bButton.setConnectedEdges (juce::Button::ConnectedOnLeft);
    // Slot switches go through the history rather than straight to the comparison.
    aButton.onClick = [this] { history.record ([this] { comparison.switchTo (ABComparison::Slot::a); }); };
    bButton.onClick = [this] { history.record ([this] { comparison.switchTo (ABComparison::Slot::b); }); };
    aButton.setTooltip (tooltips::forKey ("slotA"));
    bButton.setTooltip (tooltips::forKey ("slotB"));
    copyButton.onClick = [this] { history.record ([this] { comparison.copyToOther(); }); };

    // What is switched on (the view open, the slot in use) shows in the amber accent.
    for (auto* button : { &viewButton, &aButton, &bButton })
    {
        button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xFFE0A13A));
        button->setColour (juce::TextButton::textColourOnId, juce::Colour (0xFF1C1D20));
    }

    // The list is typed explicitly because TextButton and ShapeButton pointers can't be deduced
    // into one braced list.
    for (juce::Button* button : std::initializer_list<juce::Button*> { &viewButton, &undoButton, &redoButton, &aButton,
                                                                       &bButton, &copyButton })
    {
        // Clicking these buttons does not pull keyboard focus onto them.
        button->setWantsKeyboardFocus (false);
        addAndMakeVisible (button);
    }

    // These assignments replace any callback set earlier, since each object holds a single
    // onChange.
    history.onChange = [this] { refresh(); };
    comparison.onChange = [this] { refresh(); };
    // The bar is synced once here, before any change has been reported.
    refresh();
}

EditBar::~EditBar()
{
    // Both lambdas capture this, so they must be cleared before the bar is gone.
    history.onChange = nullptr;
    comparison.onChange = nullptr;
}

void EditBar::refresh()
{
    undoButton.setEnabled (history.canUndo());
    redoButton.setEnabled (history.canRedo());
    // Disabled arrows fade to 35 % opacity.
    for (auto* button : { &undoButton, &redoButton })
        button->setAlpha (button->isEnabled() ? 1.0f : 0.35f);

    const auto onA = comparison.getActive() == ABComparison::Slot::a;
    // dontSendNotification keeps this display update from counting as a click, which would record
    // another switch.
    aButton.setToggleState (onA, juce::dontSendNotification);
    bButton.setToggleState (! onA, juce::dontSendNotification);
    // The label names the direction from the slot in use, for example "A>B" while A is active.
    copyButton.setButtonText (onA ? "A>B" : "B>A");
    copyButton.setTooltip (onA ? "Copy A to B" : "Copy B to A");
}

void EditBar::resized()
{
    auto area = getLocalBounds();
    // The fixed pieces total 178 pixels and the copy button takes the rest, which is 42 pixels at
    // the preferred width of 220.
    viewButton.setBounds (area.removeFromLeft (58));
    area.removeFromLeft (10);
    undoButton.setBounds (area.removeFromLeft (24));
    redoButton.setBounds (area.removeFromLeft (24));
    area.removeFromLeft (10);
    aButton.setBounds (area.removeFromLeft (24));
    bButton.setBounds (area.removeFromLeft (24));
    area.removeFromLeft (4);
    copyButton.setBounds (area);
}

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A text a component paints itself: what, in which font and within which area. Components
    list theirs so that painting and checking that every text fits use the same geometry. */
struct PaintedText
{
    juce::String text;
    juce::Font font;
    juce::Rectangle<float> area;
    juce::Colour colour;
    juce::Justification justification = juce::Justification::centred;

    void draw (juce::Graphics& g) const
    {
        g.setColour (colour);
        g.setFont (font);
        g.drawText (text, area, justification, true);
    }
};

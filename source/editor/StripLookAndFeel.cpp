/*
 * Sets the strip's palette once in the constructor and overrides four LookAndFeel_V4 hooks: the
 * combo-box font, the vertical slider's text box, the rotary knob and the vertical linear fader.
 * Other slider styles fall back to the V4 drawing, so only knobs and vertical faders get the
 * custom paint. Both drawing methods work from the geometry and position JUCE passes in and use
 * literal colours of their own, not the colour ids set here.
 */
#include "StripLookAndFeel.h"

StripLookAndFeel::StripLookAndFeel()
{
    // These are defaults that a component can override with its own setColour; neither drawing
    // method below reads them.
    setColour (juce::Slider::thumbColourId, juce::Colour (0xFFE8E8E6));
    setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xFFB8BCC4));
    setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0xFF2B2D31));
    setColour (juce::Slider::trackColourId, juce::Colour (0xFF1A1B1E));
    setColour (juce::Slider::backgroundColourId, juce::Colour (0xFF101113));
    setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
    // A fully transparent background and outline, so the value text sits directly on the panel.
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0x00000000));
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::Label::textColourId, juce::Colour (0xFFD8DADF));
    setColour (juce::ToggleButton::textColourId, juce::Colour (0xFFD8DADF));
    setColour (juce::ToggleButton::tickColourId, juce::Colour (0xFFE0A13A));
}

StripLookAndFeel::~StripLookAndFeel() = default;

juce::Font StripLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // The property is read as a var, and an unset one is void and converts to false, so only boxes
    // that set it get the 11-point font.
    if (box.getProperties()[smallTextProperty])
        return juce::Font (juce::FontOptions (11.0f));
    return juce::LookAndFeel_V4::getComboBoxFont (box);
}

juce::Label* StripLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    // BorderSize takes top, left, bottom, right: 1 pixel above and below and none at the sides.
    if (slider.isVertical())
        label->setBorderSize ({ 1, 0, 1, 0 });
    return label;
}

void StripLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                         float rotaryStartAngle, float rotaryEndAngle, juce::Slider&)
{
    // A 4-pixel margin on every side, clamped at zero so a tiny component gives a zero radius
    // instead of a negative one; e.g. 60 by 40 gives w 52, h 32, radius 16, centred at x + 30, y +
    // 20.
    const auto w = (float) std::max (width - 8, 0);
    const auto h = (float) std::max (height - 8, 0);
    const auto radius = std::min (w, h) / 2.0f;
    const auto cx = (float) x + 4.0f + w / 2.0f;
    const auto cy = (float) y + 4.0f + h / 2.0f;

    juce::Path scale;
    // The scale arc spans the full rotary range whatever the value is.
    scale.addCentredArc (cx, cy, radius, radius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (juce::Colour (0xFF45474C));
    g.strokePath (scale, juce::PathStrokeType (1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // The body is 86% of the scale radius, which leaves a ring between the body and the arc.
    const auto k = 0.86f * radius;
    // The gradient runs from the body's upper left to its lower right, with an extra stop at 0.55.
    juce::ColourGradient body (juce::Colour (0xFFECECEB), cx - 0.5f * k, cy - 0.6f * k,
                               juce::Colour (0xFF8B8C8F), cx + 0.5f * k, cy + 0.7f * k, false);
    body.addColour (0.55, juce::Colour (0xFFC9C9C8));
    g.setGradientFill (body);
    g.fillEllipse (cx - k, cy - k, 2.0f * k, 2.0f * k);

    g.setColour (juce::Colour (0xFF5A5C60));
    g.drawEllipse (cx - k, cy - k, 2.0f * k, 2.0f * k, 1.0f);

    // Maps sliderPos in 0..1 linearly onto the rotary range; e.g. 0.5 with a start of -2.4 and an
    // end of 2.4 gives 0.
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    juce::Path pointer;
    // The pointer is built pointing straight up from the origin: 2.6 wide, from 0.8 k above the
    // centre down to about 0.3 k above it (0.8 k times 0.62 long), so it can be rotated first and
    // then moved.
    pointer.addRoundedRectangle (-1.3f, -0.8f * k, 2.6f, 0.8f * k * 0.62f, 1.2f, 1.2f, true, true, true, true);
    // Rotation comes before translation so the pointer turns about the knob's centre; in the other
    // order it would swing around the component's origin.
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (cx, cy));
    g.setColour (juce::Colour (0xFF1B1C1E));
    g.fillPath (pointer);

    // A translucent highlight on the body's upper left.
    g.setColour (juce::Colour (0x33FFFFFF));
    g.fillEllipse (cx - 0.35f * k, cy - 0.65f * k, 0.5f * k, 0.3f * k);
}

void StripLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                         float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                         juce::Slider& slider)
{
    // Only vertical linear faders are drawn here; every other style keeps the V4 look.
    if (style != juce::Slider::LinearVertical)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;

    // An 8-pixel track, centred horizontally, over the full height.
    const juce::Rectangle<float> track (fx + (fw - 8.0f) / 2.0f, fy, 8.0f, fh);
    g.setColour (juce::Colour (0xFF101113));
    g.fillRoundedRectangle (track, 3.0f);
    g.setColour (juce::Colour (0xFF2B2D31));
    g.drawRoundedRectangle (track, 3.0f, 1.0f);

    g.setColour (juce::Colour (0xFF4A4D54));
    // Eleven ticks (i from 0 to 10), evenly spaced from the top edge to the bottom, 6 pixels long
    // at both sides; they divide the track's length into tenths and are not tied to values.
    for (int i = 0; i <= 10; ++i)
    {
        const auto tickY = fy + fh * (float) i / 10.0f;
        g.drawLine (fx, tickY, fx + 6.0f, tickY, 1.0f);
        g.drawLine (fx + fw - 6.0f, tickY, fx + fw, tickY, 1.0f);
    }

    // sliderPos is the thumb's centre in pixels, so the 18-pixel thumb reaches 9 pixels above and
    // below it.
    const juce::Rectangle<float> thumb (fx, sliderPos - 9.0f, fw, 18.0f);
    g.setColour (juce::Colour (0xFFD6D8DB));
    g.fillRoundedRectangle (thumb, 3.0f);
    g.setColour (juce::Colour (0xFF17181B));
    g.drawRoundedRectangle (thumb, 3.0f, 1.2f);

    g.setColour (juce::Colour (0xFFE0A13A));
    // The line is inset 4 pixels at each side, 2.5 pixels high and centred on sliderPos.
    g.fillRect (fx + 4.0f, sliderPos - 1.25f, fw - 8.0f, 2.5f);
}

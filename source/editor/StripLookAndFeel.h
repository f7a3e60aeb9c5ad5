#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The strip's dark console look: its colours, a knob with a cream body and a pointer, and a
    vertical fader with an amber thumb line. Everything else is drawn as LookAndFeel_V4 does. */
class StripLookAndFeel : public juce::LookAndFeel_V4
{
public:
    StripLookAndFeel();
    ~StripLookAndFeel() override;

    /** A combo box with this property set true shows its text in the small font, for long
        items in a narrow box. */
    static inline const juce::Identifier smallTextProperty { "smallText" };

    juce::Font getComboBoxFont (juce::ComboBox& box) override;

    /** A vertical slider's value box is as narrow as the fader: it gives its text the whole width. */
    juce::Label* createSliderTextBox (juce::Slider& slider) override;

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
};

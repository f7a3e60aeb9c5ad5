/*
 * Builds the editor's parameter controls and the frame drawn behind each section. Knobs and faders
 * share one set-up and one layout: the slider gets the parameter's tooltip and a value box below
 * it, and a bold caption sits above it. By the time the shared set-up runs, each attachment has
 * already been constructed in the initializer list and bound to its slider. A toggle uses its
 * button text as its caption. SectionPanel paints a rounded frame with its title, turned vertical
 * when collapsed; its button only forwards the click to onToggle and leaves the collapsing to the
 * owner.
 */
#include "Controls.h"
#include "Palette.h"
#include "Tooltips.h"

namespace
{
// Size in pixels of the value box under every knob and fader.
constexpr int valueBoxWidth = 60;
constexpr int valueBoxHeight = 16;

/** The shared set-up of knobs and faders once the attachment has bound the slider. */
void setUpSliderControl (juce::Component& owner, juce::Slider& slider, juce::Label& label, const juce::String& parameterID,
                         const juce::String& labelText, float captionHeight)
{
    slider.setTooltip (tooltips::forKey (parameterID));
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, valueBoxWidth, valueBoxHeight);
    owner.addAndMakeVisible (slider);
    label.setText (labelText, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (juce::Font (juce::FontOptions (captionHeight, juce::Font::bold)));
    owner.addAndMakeVisible (label);
}

/** Caption of at most captionHeight on top, the slider below. */
void layOutSliderControl (juce::Component& owner, juce::Slider& slider, juce::Label& label, int captionHeight)
{
    // The caption never takes more than the component's height. At a height of 10 with a caption
    // height of 14, the caption gets all 10 pixels and the slider gets 0 rather than a negative
    // height.
    const auto c = std::min (owner.getHeight(), captionHeight);
    label.setBounds (0, 0, owner.getWidth(), c);
    slider.setBounds (0, c, owner.getWidth(), owner.getHeight() - c);
}
} // namespace

KnobControl::KnobControl (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                          const juce::String& labelText)
    : slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
      attachment (state, parameterID, slider)
{
    // An 11-point caption, laid out in the 14-pixel row that resized reserves.
    setUpSliderControl (*this, slider, label, parameterID, labelText, 11.0f);
}

void KnobControl::resized() { layOutSliderControl (*this, slider, label, 14); }

FaderControl::FaderControl (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                            const juce::String& labelText)
    : slider (juce::Slider::LinearVertical, juce::Slider::TextBoxBelow),
      attachment (state, parameterID, slider)
{
    // Faders use a 12-point caption in a 16-pixel row.
    setUpSliderControl (*this, slider, label, parameterID, labelText, 12.0f);
    // The fader is narrow: its caption takes the whole width.
    label.setBorderSize ({ 1, 0, 1, 0 });
}

void FaderControl::resized() { layOutSliderControl (*this, slider, label, 16); }

ToggleControl::ToggleControl (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                              const juce::String& labelText)
    : attachment (state, parameterID, button)
{
    button.setButtonText (labelText);
    button.setTooltip (tooltips::forKey (parameterID));
    addAndMakeVisible (button);
}

void ToggleControl::resized() { button.setBounds (getLocalBounds()); }

SectionPanel::SectionPanel (const juce::String& titleText)
    : title (titleText), accentColour (0xFF8A8F98), collapseButton (juce::String()), collapsed (false)
{
    // The frame itself ignores clicks but its children still receive them, so the collapse button
    // keeps working.
    setInterceptsMouseClicks (false, true);
    collapseButton.setButtonText ("-");
    // A transparent background in both states leaves only the button's glyph visible.
    collapseButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));
    collapseButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0x00000000));
    collapseButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xFFD8DADF));
    // A click neither changes collapsed nor the "-" text; whoever sets onToggle must update both
    // and repaint.
    collapseButton.onClick = [this]
    {
        if (onToggle)
            onToggle();
    };
    addAndMakeVisible (collapseButton);
}

void SectionPanel::resized()
{
    const auto w = getWidth();
    // The button is normally 18 pixels square at the top right with a 2-pixel margin (width 40
    // gives x = 20). Below a width of 22 it shrinks to keep both margins: a width of 20 gives a
    // size of 16 at x = 2.
    const auto s = w < 22 ? w - 4 : 18;
    collapseButton.setBounds (w - s - 2, 2, s, 16);
}

void SectionPanel::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    g.setColour (palette::panel);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);
    g.setColour (juce::Colour (0xFF17181B));
    // The half-pixel inset puts the 1-pixel stroke on whole pixels; the max guards against a
    // zero-sized panel.
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), 6.0f, 1.0f);

    g.setColour (accentColour);
    g.setFont (juce::Font (juce::FontOptions (12.0f, juce::Font::bold)));

    if (! collapsed)
    {
        // The title keeps clear of the 22 pixels on the right where the button sits, within an
        // 18-pixel header row.
        g.drawText (title, juce::Rectangle<float> (0.0f, 0.0f, std::max (w - 22.0f, 0.0f), std::min (h, 18.0f)),
                    juce::Justification::centred, true);
        return;
    }

    // Collapsed: the title reads from bottom to top along the narrow panel.
    juce::Graphics::ScopedSaveState saved (g);
    // The rectangle is given in rotated coordinates: h by w, centred on the panel's centre, then
    // inset by 4. For w = 24 and h = 200 it spans x from -84 with width 192 and y from 92 with
    // height 16, which after the turn runs along the panel's length.
    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, w / 2.0f, h / 2.0f));
    g.drawText (title, juce::Rectangle<float> (w / 2.0f - h / 2.0f + 4.0f, h / 2.0f - w / 2.0f + 4.0f,
                                               std::max (h - 8.0f, 0.0f), std::max (w - 8.0f, 0.0f)),
                juce::Justification::centred, true);
}

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A rotary knob with its caption above, bound to one parameter. */
class KnobControl : public juce::Component
{
public:
    KnobControl (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& labelText);
    void resized() override;

    juce::Slider slider;
    juce::Label label;
    juce::AudioProcessorValueTreeState::SliderAttachment attachment;
};

/** A vertical fader with its caption above, bound to one parameter. */
class FaderControl : public juce::Component
{
public:
    FaderControl (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& labelText);
    void resized() override;

    juce::Slider slider;
    juce::Label label;
    juce::AudioProcessorValueTreeState::SliderAttachment attachment;
};

/** A switch whose text is its caption, bound to one parameter (or unbound when the ID is unknown). */
class ToggleControl : public juce::Component
{
public:
    ToggleControl (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& labelText);
    void resized() override;

    juce::ToggleButton button;
    juce::AudioProcessorValueTreeState::ButtonAttachment attachment;
};

/** The rounded, titled frame behind a section, with a button that asks to collapse or expand it. */
class SectionPanel : public juce::Component
{
public:
    explicit SectionPanel (const juce::String& title);

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::String title;
    juce::Colour accentColour;
    juce::TextButton collapseButton;
    bool collapsed;
    std::function<void()> onToggle;
};

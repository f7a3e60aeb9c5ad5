#pragma once

#include "PaintedText.h"

#include <functional>

/** A single bar with an optional readout and scale; used for gain reduction. */
class LevelMeter : public juce::Component, public juce::Timer, public juce::SettableTooltipClient
{
public:
    LevelMeter (std::function<float()> valueGetter, float minDb, float maxDb, bool fillFromTop, juce::Colour barColour,
                bool showValue, int barWidth);
    ~LevelMeter() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    /** The readout below the bar and the scale marks beside it, as painted now. */
    std::vector<PaintedText> texts() const;

    /** The readout of a reduction in dB: one decimal below 10 dB, whole decibels above. */
    static juce::String formatReduction (float reductionDb);

    std::function<float()> valueGetter;
    float minDb, maxDb;
    bool fillFromTop;
    juce::Colour barColour;
    bool showValue;
    float displayedDb = 0.0f;
    int barWidth;

private:
    juce::Font readoutFont { juce::FontOptions (10.5f, juce::Font::bold) };
    juce::Font scaleFont { juce::FontOptions (7.5f, juce::Font::plain) };

    float barHeight() const noexcept;
    /** Where a level's scale mark sits on the bar. */
    float markY (float levelDb) const noexcept;
};

/** A horizontal bar about a centre line showing the stereo correlation, -1 to +1. */
class CorrelationMeter : public juce::Component, public juce::Timer, public juce::SettableTooltipClient
{
public:
    explicit CorrelationMeter (std::function<float()> valueGetter);
    ~CorrelationMeter() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    std::function<float()> valueGetter;
    float displayedValue = 0.0f;
};

/** A vertical level meter: RMS bar, peak marker, peak hold line and a dB scale. */
class PeakRmsMeter : public juce::Component, public juce::Timer, public juce::SettableTooltipClient
{
public:
    PeakRmsMeter (std::function<float()> peakGetter, std::function<float()> rmsGetter, float minDb, float maxDb, int barWidth);
    ~PeakRmsMeter() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    /** The scale marks, as painted now: each one whose label has room beside the others. */
    std::vector<PaintedText> texts() const;

    /** Ticks a new peak is held before the hold line starts to fall. */
    static constexpr int holdTicks = 45;

    std::function<float()> peakGetter, rmsGetter;
    float minDb, maxDb;
    float peakDb = -70.0f, rmsDb = -70.0f, holdDb = -70.0f;
    int holdCounter = 0;
    int barWidth;

private:
    juce::Font scaleFont { juce::FontOptions (7.5f, juce::Font::plain) };

    /** Cubic position of a level on the bar, 0 to 1. */
    float position (float levelDb) const noexcept;
};

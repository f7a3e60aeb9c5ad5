#pragma once

#include "../state/ParameterSnapshot.h"
#include "PaintedText.h"
#include "ResponseCurve.h"
#include "SpectrumAnalyzer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** The console section's response from 20 Hz to 20 kHz (log frequency, ±24 dB): the whole
    curve, each band's own curve shaded beneath it, and handles for the four bands and the
    two filters, over the live spectrum of the input and the output.

    A handle's drag moves its frequency (and a band's gain) as one gesture, the wheel changes
    a bell's Q, a double click resets the stage. While shown, the view polls the parameters
    and the processor's analyzer tap 30 times a second; hidden, it does nothing and the tap
    copies nothing. */
class ResponseView : public juce::Component, public juce::TooltipClient, private juce::Timer
{
public:
    using Stage = ResponseCurve::Stage;

    explicit ResponseView (TovrinChannelStripProcessor& processor);
    ~ResponseView() override;

    static constexpr double lowestFrequency = 20.0, highestFrequency = 20000.0;
    static constexpr double rangeDb = 24.0;
    /** The spectrum's scale: its floor at the bottom, 0 dBFS at the top. */
    static constexpr float spectrumFloorDb = -90.0f;
    static constexpr int framesPerSecond = 30;

    /** One frame's work: the curve follows the parameters, the spectra take the tap's new
        samples; repaints what changed. */
    void refresh();

    /** Whether the frames run: only while the view is shown. */
    bool isRunning() const noexcept { return isTimerRunning(); }

    void resized() override;
    void paintOverChildren (juce::Graphics& g) override;
    void visibilityChanged() override;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    juce::String getTooltip() override;

    /** The plot's area inside the frame, and its axes. */
    juce::Rectangle<float> plotArea() const noexcept;
    float xForFrequency (double frequency) const noexcept;
    double frequencyForX (float x) const noexcept;
    float yForGain (double gainDb) const noexcept;
    double gainForY (float y) const noexcept;

    /** Where a stage's handle sits: a band at its frequency and gain, a filter on its own
        curve at its cutoff. */
    juce::Point<float> handlePosition (Stage stage) const noexcept;

    /** The handle under a point, if any; the nearest when handles overlap. */
    std::optional<Stage> handleAt (juce::Point<float> point) const noexcept;

    /** What a handle's tooltip says: its stage's values. */
    juce::String describe (Stage stage) const;

    /** The scales' labels. */
    std::vector<PaintedText> texts() const;

    /** The response of the compressor's key high-pass at a frequency, in dB, while the
        compressor listens through one; nothing otherwise. */
    std::optional<double> keyHighPassDb (double frequency) const;

    ResponseCurve curve;
    SpectrumAnalyzer inputSpectrum, outputSpectrum;

private:
    /** The parameters a stage's handle moves. */
    struct StageParameters
    {
        juce::RangedAudioParameter* frequency;
        juce::RangedAudioParameter* gain;
        juce::RangedAudioParameter* q;
        const char* name;
        juce::Colour colour;
    };
    StageParameters parametersOf (Stage stage) const noexcept;

    /** What changes only with the size or the parameters (the frame, grid and scales, the
        bands' shading and the whole curve), kept as an image and drawn anew when they change. */
    struct Backdrop : juce::Component
    {
        explicit Backdrop (ResponseView& owner);
        void paint (juce::Graphics& g) override;
        ResponseView& view;
    };

    void timerCallback() override;
    void rebuildCurvePaths();
    juce::Path spectrumPath (const SpectrumAnalyzer& analyzer, bool closed) const;
    void setStageValue (juce::RangedAudioParameter* parameter, double value);
    /** Begins or ends the gestures of the dragged stage's frequency and gain. */
    void dragGesture (bool starting);

    TovrinChannelStripProcessor& processor;
    Backdrop backdrop { *this };

    juce::Path totalStroke;
    std::array<juce::Path, 4> bandPaths;
    juce::Path keyHighPassStroke;
    ParameterSnapshot drawnParameters;
    double drawnSampleRate = 0.0;
    bool curvePathsStale = true;
    std::vector<float> pulled;

    std::optional<Stage> hovered, dragged;
};

/*
 * Draws the console section's response and live spectra, and turns mouse gestures on the stage
 * handles into parameter changes. A child Backdrop, cached as an image, paints the grid, labels,
 * band shading and total curve from paths that rebuildCurvePaths() makes. paintOverChildren()
 * draws the spectra and handles over it. While the view is visible, a 30 Hz timer calls refresh(),
 * which rebuilds the paths when the parameters, the sample rate or the size changed, and feeds the
 * analyzer tap's samples to two SpectrumAnalyzers. Drawing and hit testing share the axis mapping
 * built on plotArea().
 */
#include "ResponseView.h"
#include "Palette.h"
#include "Tooltips.h"

namespace
{
constexpr float handleRadius = 6.0f;
// A point within 10 px of a handle's centre picks it, beyond the 6 px the handle is drawn with.
constexpr float handleReach = 10.0f;

/** The stages with a band's curve shaded beneath the whole. */
constexpr ResponseCurve::Stage bands[] { ResponseCurve::Stage::lf, ResponseCurve::Stage::lmf, ResponseCurve::Stage::hmf,
                                         ResponseCurve::Stage::hf };

juce::Font scaleFont() { return juce::Font (juce::FontOptions (9.0f, juce::Font::plain)); }

juce::String formatFrequency (double hz)
{
    // Whole hertz below 1 kHz, otherwise kilohertz with two decimals.
    return hz < 1000.0 ? juce::String (juce::roundToInt (hz)) + " Hz" : juce::String (hz / 1000.0, 2) + " kHz";
}

juce::String formatGain (double db) { return (db > 0.0 ? "+" : "") + juce::String (db, 1) + " dB"; }

/** The frequencies with a grid line, and those of them that are labelled. */
constexpr double gridFrequencies[] { 30, 40, 50, 60, 70, 80, 90, 100, 200, 300, 400, 500, 600, 700, 800, 900,
                                     1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 20000 };
constexpr double labelledFrequencies[] { 50, 100, 200, 500, 1000, 2000, 5000, 10000 };
} // namespace

// The pull buffer is sized to the tap's capacity, which refresh() passes as the most each pull may
// return.
ResponseView::ResponseView (TovrinChannelStripProcessor& p)
    : curve (p), processor (p), pulled ((size_t) AnalyzerTap::capacity)
{
    // As a cached image, the backdrop is redrawn only when rebuildCurvePaths() asks, not on every
    // frame repaint of the spectra.
    backdrop.setBufferedToImage (true);
    backdrop.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (backdrop);
    setOpaque (true);
}

ResponseView::~ResponseView()
{
    stopTimer();
    // With the view gone, nothing pulls from the tap, so it is told to stop reading.
    processor.analyzerTap.setReading (false);
}

// Filters have neither gain nor Q, and LF and HF have no Q, so those members are null and every
// caller checks them. The return after the switch serves only a value outside the enumeration.
ResponseView::StageParameters ResponseView::parametersOf (Stage stage) const noexcept
{
    auto& state = processor.apvts;
    auto get = [&state] (const char* id) { return state.getParameter (id); };
    switch (stage)
    {
        case Stage::hpf: return { get ("ssl_hpfFreq"), nullptr, nullptr, "HPF", palette::light };
        case Stage::lf:  return { get ("ssl_lfFreq"), get ("ssl_lfGain"), nullptr, "LF", juce::Colour (0xFFE0A13A) };
        case Stage::lmf: return { get ("ssl_lmfFreq"), get ("ssl_lmfGain"), get ("ssl_lmfQ"), "LMF", juce::Colour (0xFF5ECB6E) };
        case Stage::hmf: return { get ("ssl_hmfFreq"), get ("ssl_hmfGain"), get ("ssl_hmfQ"), "HMF", juce::Colour (0xFF5AA9E6) };
        case Stage::hf:  return { get ("ssl_hfFreq"), get ("ssl_hfGain"), nullptr, "HF", juce::Colour (0xFFD6534A) };
        case Stage::lpf: return { get ("ssl_lpfFreq"), nullptr, nullptr, "LPF", palette::light };
    }
    return {};
}

juce::Rectangle<float> ResponseView::plotArea() const noexcept
{
    // The margins hold the labels: 30 px on the left for dB, 16 px below for frequency.
    return getLocalBounds().toFloat().withTrimmedLeft (30.0f).withTrimmedRight (10.0f).withTrimmedTop (8.0f).withTrimmedBottom (16.0f);
}

float ResponseView::xForFrequency (double frequency) const noexcept
{
    const auto area = plotArea();
    // The scale is logarithmic. In a 300 px wide plot, 632 Hz, the geometric middle of 20 Hz and
    // 20 kHz, lands 150 px from the left; frequencies outside the range map outside the plot.
    return area.getX() + area.getWidth() * (float) (std::log (frequency / lowestFrequency) / std::log (highestFrequency / lowestFrequency));
}

double ResponseView::frequencyForX (float x) const noexcept
{
    const auto area = plotArea();
    return lowestFrequency * std::pow (highestFrequency / lowestFrequency, (double) ((x - area.getX()) / area.getWidth()));
}

float ResponseView::yForGain (double gainDb) const noexcept
{
    const auto area = plotArea();
    // The scale is linear about the centre and ±24 dB reach the edges. In a plot 200 px high, +12
    // dB sits 50 px above the centre.
    return area.getCentreY() - (float) (gainDb / rangeDb) * area.getHeight() / 2.0f;
}

double ResponseView::gainForY (float y) const noexcept
{
    const auto area = plotArea();
    return (double) ((area.getCentreY() - y) / (area.getHeight() / 2.0f)) * rangeDb;
}

juce::Point<float> ResponseView::handlePosition (Stage stage) const noexcept
{
    const auto parameters = parametersOf (stage);
    const auto frequency = (double) parameters.frequency->convertFrom0to1 (parameters.frequency->getValue());
    // A filter has no gain, so its handle rides its own curve at the cutoff, which reads 0 dB
    // while the filter is off.
    const auto gain = parameters.gain != nullptr ? (double) parameters.gain->convertFrom0to1 (parameters.gain->getValue())
                                                 : curve.stageDb (stage, frequency);
    // A low-pass above 20 kHz keeps its handle at the plot's edge, where it can be reached.
    const auto area = plotArea();
    return { juce::jlimit (area.getX(), area.getRight(), xForFrequency (frequency)), yForGain (std::clamp (gain, -rangeDb, rangeDb)) };
}

std::optional<ResponseView::Stage> ResponseView::handleAt (juce::Point<float> point) const noexcept
{
    std::optional<Stage> nearest;
    // Starting from the reach limits picks to 10 px. With <=, the later stage in stages wins an
    // exact tie.
    auto nearestDistance = handleReach;
    for (const auto stage : ResponseCurve::stages)
    {
        const auto distance = handlePosition (stage).getDistanceFrom (point);
        if (distance <= nearestDistance)
        {
            nearest = stage;
            nearestDistance = distance;
        }
    }
    return nearest;
}

juce::String ResponseView::describe (Stage stage) const
{
    const auto parameters = parametersOf (stage);
    auto value = [] (juce::RangedAudioParameter* p) { return (double) p->convertFrom0to1 (p->getValue()); };

    auto text = juce::String (parameters.name) + ": " + formatFrequency (value (parameters.frequency));
    if (parameters.gain != nullptr)
        text << ", " << formatGain (value (parameters.gain));
    if (parameters.q != nullptr)
        text << ", Q " << juce::String (value (parameters.q), 2);
    // A stage that does not run is marked off, except a band whose gain is exactly 0. A
    // switched-out filter and a band with gain that still does not run are marked.
    if (! curve.isRunning (stage) && (parameters.gain == nullptr || ! juce::exactlyEqual (value (parameters.gain), 0.0)))
        text << " (off)";
    return text;
}

juce::String ResponseView::getTooltip()
{
    // The dragged handle wins over the hovered one, so the tooltip follows a drag even when the
    // pointer leaves the handle.
    const auto stage = dragged ? dragged : hovered;
    if (! stage)
        return tooltips::forKey ("responseView");
    const auto parameters = parametersOf (*stage);
    // The help text depends on what the handle moves: a Q means a bell, a gain alone a band,
    // neither a filter.
    return describe (*stage) + ". "
           + tooltips::forKey (parameters.q != nullptr ? "bellHandle" : parameters.gain != nullptr ? "bandHandle" : "filterHandle");
}

void ResponseView::visibilityChanged()
{
    // The tap copies samples only while a view is shown to read them.
    processor.analyzerTap.setReading (isVisible());
    if (isVisible())
    {
        // Levels left from before hiding are cleared, and the first frame runs at once instead of
        // a tick later.
        inputSpectrum.reset();
        outputSpectrum.reset();
        startTimerHz (framesPerSecond);
        refresh();
    }
    else
    {
        stopTimer();
    }
}

void ResponseView::timerCallback() { refresh(); }

void ResponseView::refresh()
{
    // The curves and handles are drawn anew only when a parameter or the sample rate moved.
    const auto parameters = ParameterSnapshot::capture (processor);
    // curvePathsStale covers a resize, which moves every path even though no parameter changed.
    const auto changed = parameters != drawnParameters
                         || ! juce::exactlyEqual (drawnSampleRate, processor.getSampleRate()) || curvePathsStale;
    if (changed)
    {
        drawnParameters = parameters;
        drawnSampleRate = processor.getSampleRate();
        curvePathsStale = false;
        // The curve must take the new settings before the paths sample it.
        curve.update();
        rebuildCurvePaths();
    }

    const auto rate = curve.settings().sampleRate;
    // This is the number of samples one frame spans: 48000 / 30 = 1600.
    const auto frameLength = (int) (rate / framesPerSecond);
    bool heard = false;
    for (auto [point, spectrum] : { std::pair { AnalyzerTap::Point::input, &inputSpectrum },
                                    std::pair { AnalyzerTap::Point::output, &outputSpectrum } })
    {
        // A copy of the levels, compared after the update to see whether anything moved.
        const auto before = spectrum->levels();
        auto count = processor.analyzerTap.pull (point, pulled.data(), (int) pulled.size());
        // When the host stops calling, the spectrum falls as it would with silence.
        if (count == 0)
        {
            count = std::min (frameLength, (int) pulled.size());
            std::fill (pulled.begin(), pulled.begin() + count, 0.0f);
        }
        spectrum->addSamples (pulled.data(), count);
        spectrum->update (rate);
        // Once both spectra rest at their floor, frames of silence stop causing repaints.
        heard = heard || spectrum->levels() != before;
    }

    if (changed || heard)
        repaint (plotArea().getSmallestIntegerContainer());
}

void ResponseView::rebuildCurvePaths()
{
    const auto area = plotArea();
    const auto zeroY = yForGain (0.0);
    // Clamped to one dB past the range, far-out responses end just beyond the plot edge, where the
    // backdrop's clip hides them.
    auto clampedY = [this] (double db) { return yForGain (std::clamp (db, -rangeDb - 1.0, rangeDb + 1.0)); };

    juce::Path total;
    for (auto& path : bandPaths)
    {
        // Each band's path starts on the 0 dB line at the left. Closed along that line, it fills
        // the area between the band's curve and 0 dB.
        path.clear();
        path.startNewSubPath (area.getX(), zeroY);
    }

    for (auto x = area.getX(); x <= area.getRight(); x += 2.0f)
    {
        const auto frequency = frequencyForX (x);
        const auto y = clampedY (curve.totalDb (frequency));
        if (juce::exactlyEqual (x, area.getX()))
            total.startNewSubPath (x, y);
        else
            total.lineTo (x, y);

        for (size_t i = 0; i < bandPaths.size(); ++i)
            bandPaths[i].lineTo (x, clampedY (curve.stageDb (bands[i], frequency)));
    }

    for (auto& path : bandPaths)
    {
        path.lineTo (area.getRight(), zeroY);
        path.closeSubPath();
    }

    totalStroke.clear();
    // The stroke is made once here as a filled outline, so the backdrop only has to fill it.
    juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (totalStroke, total);

    // What the compressor hears through its key high-pass, dashed in its colour.
    keyHighPassStroke.clear();
    // A value at the lowest frequency serves as the test for whether the key high-pass is active
    // at all.
    if (keyHighPassDb (lowestFrequency))
    {
        juce::Path keyCurve;
        for (auto x = area.getX(); x <= area.getRight(); x += 2.0f)
        {
            const auto y = clampedY (keyHighPassDb (frequencyForX (x)).value_or (0.0));
            if (juce::exactlyEqual (x, area.getX()))
                keyCurve.startNewSubPath (x, y);
            else
                keyCurve.lineTo (x, y);
        }
        const float dashes[] = { 5.0f, 4.0f };
        juce::Path dashed;
        juce::PathStrokeType (1.5f).createDashedStroke (dashed, keyCurve, dashes, 2);
        keyHighPassStroke = dashed;
    }
    backdrop.repaint();
}

std::optional<double> ResponseView::keyHighPassDb (double frequency) const
{
    const auto& state = processor.apvts;
    const auto cutoff = state.getRawParameterValue ("fet_keyHpf")->load();
    // Returns nothing while the compressor is bypassed (a switch read as above 0.5) or while the
    // cutoff is at or below its off value.
    if (state.getRawParameterValue ("fet_bypass")->load() > 0.5f || cutoff <= FET1176::keyHighPassOff)
        return std::nullopt;
    const auto rate = (float) curve.settings().sampleRate;
    const auto limited = dsp_common::limitFrequency (cutoff, FET1176::keyHighPassOff, FET1176::highestKeyHighPass, rate);
    return StateVariableFilter::highPass (limited, rate).magnitudeDb (frequency, rate);
}

juce::Path ResponseView::spectrumPath (const SpectrumAnalyzer& analyzer, bool closed) const
{
    const auto area = plotArea();
    const auto& levels = analyzer.levels();
    juce::Path path;
    if (closed)
        path.startNewSubPath (area.getX(), area.getBottom());

    for (int band = 0; band < SpectrumAnalyzer::numBands; ++band)
    {
        // 0 dBFS reaches the top and -90 dB the bottom; -45 dB sits halfway, and levels past
        // either end stay at that edge.
        const auto fraction = juce::jlimit (0.0f, 1.0f, (levels[(size_t) band] - spectrumFloorDb) / -spectrumFloorDb);
        const juce::Point<float> point { xForFrequency (SpectrumAnalyzer::bandFrequency (band)),
                                         area.getBottom() - fraction * area.getHeight() };
        // A closed path already began at the bottom-left, so its first band joins by a line; an
        // open path starts at the first band.
        if (band == 0 && ! closed)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    }

    if (closed)
    {
        path.lineTo (area.getRight(), area.getBottom());
        path.closeSubPath();
    }
    return path;
}

void ResponseView::resized()
{
    backdrop.setBounds (getLocalBounds());
    // The axes move with the size, so the paths must be rebuilt even when nothing else changed.
    curvePathsStale = true;
    refresh();
}

void ResponseView::paintOverChildren (juce::Graphics& g)
{
    {
        juce::Graphics::ScopedSaveState saved (g);
        // Only the spectra are clipped. The handles are drawn after the state is restored, so a
        // handle at an edge shows whole.
        g.reduceClipRegion (plotArea().getSmallestIntegerContainer());

        g.setColour (palette::light.withAlpha (0.16f));
        g.fillPath (spectrumPath (inputSpectrum, true));
        g.setColour (juce::Colour (0xFF5AA9E6).withAlpha (0.75f));
        g.strokePath (spectrumPath (outputSpectrum, false), juce::PathStrokeType (1.0f));
    }

    for (const auto stage : ResponseCurve::stages)
    {
        const auto centre = handlePosition (stage);
        // A hovered or dragged handle grows by 2 px, and one whose stage does not run is dimmed.
        const auto radius = stage == dragged || stage == hovered ? handleRadius + 2.0f : handleRadius;
        const auto colour = parametersOf (stage).colour.withMultipliedAlpha (curve.isRunning (stage) ? 1.0f : 0.45f);
        g.setColour (colour);
        g.fillEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre));
        g.setColour (palette::well);
        g.drawEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre), 1.5f);
    }
}

void ResponseView::mouseMove (const juce::MouseEvent& event)
{
    const auto now = handleAt (event.position);
    if (now != hovered)
    {
        hovered = now;
        repaint();
    }
}

void ResponseView::mouseExit (const juce::MouseEvent&)
{
    hovered.reset();
    repaint();
}

void ResponseView::mouseDown (const juce::MouseEvent& event)
{
    // The second press of a double click resets the stage instead of dragging it.
    if (event.getNumberOfClicks() > 1)
        return;

    // A press away from every handle leaves dragged empty, so the drag and release that follow do
    // nothing.
    dragged = handleAt (event.position);
    if (dragged)
        dragGesture (true);
}

void ResponseView::mouseDrag (const juce::MouseEvent& event)
{
    if (! dragged)
        return;

    const auto parameters = parametersOf (*dragged);
    // setStageValue() skips a filter's null gain, so dragging a filter moves only its cutoff.
    setStageValue (parameters.frequency, frequencyForX (event.position.x));
    setStageValue (parameters.gain, gainForY (event.position.y));
    refresh();
}

void ResponseView::mouseUp (const juce::MouseEvent&)
{
    if (! dragged)
        return;

    // The gestures end before dragged is cleared, because dragGesture() reads the dragged stage.
    dragGesture (false);
    dragged.reset();
    repaint();
}

void ResponseView::dragGesture (bool starting)
{
    // Requires dragged to be set. Q is left out because a drag never moves it.
    const auto parameters = parametersOf (*dragged);
    for (auto* parameter : { parameters.frequency, parameters.gain })
        if (parameter != nullptr)
            starting ? parameter->beginChangeGesture() : parameter->endChangeGesture();
}

void ResponseView::mouseDoubleClick (const juce::MouseEvent& event)
{
    const auto stage = handleAt (event.position);
    if (! stage)
        return;

    // The stage's parameters back to their defaults, as one change to the host.
    auto reset = ParameterSnapshot::capture (processor);
    const auto parameters = parametersOf (*stage);
    for (auto* parameter : { parameters.frequency, parameters.gain, parameters.q })
        if (parameter != nullptr)
            reset.values[(size_t) parameter->getParameterIndex()] = parameter->getDefaultValue();
    reset.apply (processor);
    refresh();
}

void ResponseView::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    const auto stage = handleAt (event.position);
    auto* q = stage ? parametersOf (*stage).q : nullptr;
    // With no handle under the pointer, or on a stage without Q, the wheel goes to the default
    // handling.
    if (q == nullptr)
    {
        juce::Component::mouseWheelMove (event, wheel);
        return;
    }

    // A notch of the wheel (about 0.25 here) changes Q by a sixth of an octave: upwards narrower.
    const auto factor = std::pow (2.0, (double) (wheel.isReversed ? -wheel.deltaY : wheel.deltaY) * 2.0 / 3.0);
    q->beginChangeGesture();
    setStageValue (q, (double) q->convertFrom0to1 (q->getValue()) * factor);
    q->endChangeGesture();
    refresh();
}

void ResponseView::setStageValue (juce::RangedAudioParameter* parameter, double value)
{
    if (parameter != nullptr)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) value));
}

std::vector<PaintedText> ResponseView::texts() const
{
    std::vector<PaintedText> result;
    const auto area = plotArea();
    for (const auto frequency : labelledFrequencies)
    {
        // 500 reads as "500" and 2000 as "2k".
        const auto text = frequency < 1000.0 ? juce::String ((int) frequency) : juce::String ((int) (frequency / 1000.0)) + "k";
        result.push_back ({ text, scaleFont(), { xForFrequency (frequency) - 15.0f, area.getBottom() + 2.0f, 30.0f, 12.0f },
                            palette::scale });
    }
    // Labels from -18 to +18 in steps of 6, right-aligned in the left margin beside the lines
    // Backdrop draws.
    for (int db = -18; db <= 18; db += 6)
        result.push_back ({ db > 0 ? "+" + juce::String (db) : juce::String (db), scaleFont(),
                            { 2.0f, yForGain (db) - 6.0f, 24.0f, 12.0f }, palette::scale, juce::Justification::centredRight });
    return result;
}

ResponseView::Backdrop::Backdrop (ResponseView& owner) : view (owner) { setOpaque (true); }

void ResponseView::Backdrop::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.fillAll (juce::Colour (0xFF1C1D20));
    g.setColour (palette::well);
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (palette::outline);
    g.drawRoundedRectangle (bounds.reduced (0.5f), 4.0f, 1.0f);

    const auto area = view.plotArea();
    for (const auto frequency : gridFrequencies)
    {
        // The decade lines at 100 Hz, 1 kHz and 10 kHz are drawn brighter.
        const auto major = frequency == 100.0 || frequency == 1000.0 || frequency == 10000.0;
        g.setColour (juce::Colours::white.withAlpha (major ? 0.12f : 0.05f));
        g.drawVerticalLine (juce::roundToInt (view.xForFrequency (frequency)), area.getY(), area.getBottom());
    }
    for (int db = -18; db <= 18; db += 6)
    {
        g.setColour (juce::Colours::white.withAlpha (db == 0 ? 0.16f : 0.05f));
        g.drawHorizontalLine (juce::roundToInt (view.yForGain (db)), area.getX(), area.getRight());
    }

    for (const auto& text : view.texts())
        text.draw (g);

    juce::Graphics::ScopedSaveState saved (g);
    // The shading and curves are clipped to the plot, since their clamped ends may reach a dB past
    // it.
    g.reduceClipRegion (area.getSmallestIntegerContainer());
    for (size_t i = 0; i < view.bandPaths.size(); ++i)
    {
        // Bands that do not run get no shading.
        if (! view.curve.isRunning (bands[i]))
            continue;
        g.setColour (view.parametersOf (bands[i]).colour.withAlpha (0.16f));
        g.fillPath (view.bandPaths[i]);
    }

    g.setColour (juce::Colour (0xFFF2F2F0));
    g.fillPath (view.totalStroke);

    g.setColour (palette::accent);
    g.fillPath (view.keyHighPassStroke);
}

/*
 * Three meters poll their values through getter callbacks on a 33 ms timer, ease the displayed
 * values towards them, and repaint only when a change would be visible. LevelMeter maps dB
 * linearly onto a bar that rises from the bottom or hangs from the top, with an optional readout
 * and a scale every 6 dB. CorrelationMeter draws -1 .. 1 outward from a centre line. PeakRmsMeter
 * draws an RMS bar, a peak strip and a hold line on a cubic scale. Scale labels come from texts(),
 * which places them in order and drops any that would overlap one already placed.
 */
#include "Meters.h"
#include "Palette.h"

namespace
{
constexpr int meterPeriodMs = 33;

/** The getter's value clamped to the range, or the fallback when there is no getter. */
float poll (const std::function<float()>& getter, float fallback, float lowest, float highest)
{
    // The fallback is clamped as well, so with no getter a level meter rests at minDb and the
    // correlation meter rests at 0.
    return juce::jlimit (lowest, highest, getter ? getter() : fallback);
}

/** Moves a displayed value towards its target by one factor when rising, another when falling;
    true when it moved by a visible amount, more than a ten-thousandth of the meter's range. */
bool approach (float& displayed, float target, float risingFactor, float fallingFactor, float range)
{
    // Each tick closes a fixed fraction of the remaining gap: from -60 towards 0 with a factor of
    // 0.55, the step is 33, giving -27. The value moves even when the function returns false. On a
    // 60 dB range, steps of 0.006 dB or less count as invisible.
    const auto step = (target - displayed) * (target > displayed ? risingFactor : fallingFactor);
    displayed += step;
    return std::abs (step) > range * 1.0e-4f;
}

/** Width of the bar and of the scale beside it (0 when there is none). */
std::pair<int, int> splitBarAndScale (int width, int barWidth)
{
    // With no bar width set, or no room left over, the bar takes the whole width and no scale is
    // drawn.
    if (barWidth >= 1 && width > barWidth)
        return { barWidth, width - barWidth };
    return { width, 0 };
}

void outlineWell (juce::Graphics& g, float width, float height)
{
    g.setColour (palette::outline);
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (width - 1.0f, 0.0f), std::max (height - 1.0f, 0.0f), 3.0f, 1.0f);
}

constexpr float scaleLabelHeight = 10.0f;

/** A level meter's marks, the ends of its scale first. */
constexpr int scaleMarks[] { 0, -60, -12, -24, -36, -48 };

void drawScaleTick (juce::Graphics& g, int barWidth, float y)
{
    g.drawLine ((float) barWidth, y, (float) barWidth + 4.0f, y, 1.0f);
}

/** A mark's label beside the bar, centred on its tick but kept within the meter's height, so
    the marks at the ends are not cut off. */
PaintedText scaleLabel (const juce::Font& font, int barWidth, int scaleWidth, float y, float height, const juce::String& text)
{
    // A 10-pixel label centred on its tick, clamped into [0, height - 10]. With a height of 100, a
    // tick at y = 0 gives a top of 0 rather than -5, and a tick at y = 100 gives 90 rather than
    // 95.
    const auto top = juce::jlimit (0.0f, std::max (0.0f, height - scaleLabelHeight), std::floor (y - 5.0f));
    return { text, font, { (float) (barWidth + 5), top, (float) (scaleWidth - 5), scaleLabelHeight },
             palette::scale, juce::Justification::centredLeft };
}

/** Adds the label unless it would overlap one already placed. */
void placeIfClear (std::vector<PaintedText>& placed, PaintedText label)
{
    // Labels are only checked against those already placed, so earlier entries take precedence.
    const auto overlaps = std::any_of (placed.begin(), placed.end(),
                                       [&label] (const PaintedText& other) { return other.area.intersects (label.area); });
    if (! overlaps)
        placed.push_back (std::move (label));
}
} // namespace

LevelMeter::LevelMeter (std::function<float()> getter, float min, float max, bool fromTop, juce::Colour colour,
                        bool withValue, int bar)
    : valueGetter (std::move (getter)), minDb (min), maxDb (max), fillFromTop (fromTop), barColour (colour),
      showValue (withValue), barWidth (bar)
{
    // paint fills every pixel with the panel colour, so nothing behind the meter needs drawing.
    setOpaque (true);
    startTimer (meterPeriodMs);
}

LevelMeter::~LevelMeter() { stopTimer(); }

void LevelMeter::timerCallback()
{
    // The scale beside the bar stays as it is: only the bar and the readout are repainted.
    if (approach (displayedDb, poll (valueGetter, minDb, minDb, maxDb), 0.55f, 0.15f, maxDb - minDb))
    {
        repaint (0, 0, splitBarAndScale (getWidth(), barWidth).first, getHeight());
        if (showValue)
            repaint (getLocalBounds().withTop ((int) barHeight()));
    }
}

void LevelMeter::paint (juce::Graphics& g)
{
    const auto [bw, sw] = splitBarAndScale (getWidth(), barWidth);
    const auto height = getHeight();
    const auto th = showValue ? std::min (height, 14) : 0;
    const auto bh = (float) (height - th);
    const auto fbw = (float) bw;

    g.fillAll (palette::panel);
    g.setColour (palette::well);
    g.fillRoundedRectangle (0.0f, 0.0f, fbw, bh, 3.0f);

    // The position is linear in dB: on -60 .. 0, a reading of -15 gives 0.75.
    const auto f = juce::jlimit (0.0f, 1.0f, (displayedDb - minDb) / (maxDb - minDb));
    const auto iw = std::max (fbw - 4.0f, 0.0f);
    const auto ih = std::max (bh - 4.0f, 0.0f);
    const auto fh = std::min (ih, ih * f);
    g.setColour (barColour);
    // A top-filled bar hangs from y = 2; otherwise it stands on the bottom of the inner area.
    g.fillRoundedRectangle (2.0f, fillFromTop ? 2.0f : 2.0f + ih - fh, iw, fh, 2.0f);

    outlineWell (g, fbw, bh);

    // Ticks are drawn at 0, 6, 12 … up to maxDb, and only when maxDb is at least 0.
    if (sw > 0 && height >= 1 && maxDb >= 0.0f)
    {
        g.setColour (palette::scale);
        for (int j = 0; (float) j <= maxDb; j += 6)
            drawScaleTick (g, bw, markY ((float) j));
    }

    for (const auto& text : texts())
        text.draw (g);
}

float LevelMeter::barHeight() const noexcept
{
    // Must match the readout height that paint reserves, at most 14 pixels.
    return (float) (getHeight() - (showValue ? std::min (getHeight(), 14) : 0));
}

float LevelMeter::markY (float levelDb) const noexcept
{
    const auto bh = barHeight();
    const auto fraction = juce::jlimit (0.0f, 1.0f, (levelDb - minDb) / (maxDb - minDb));
    return fillFromTop ? bh * fraction : bh - bh * fraction;
}

juce::String LevelMeter::formatReduction (float reductionDb)
{
    // Values under 0.05 show as 0 rather than a signed zero; otherwise the sign is flipped. One
    // decimal is kept below 9.95, where rounding would otherwise show 10.0: 3.24 gives "-3.2" and
    // 12.6 gives "-13".
    const auto shown = std::abs (reductionDb) < 0.05f ? 0.0f : -reductionDb;
    return std::abs (shown) < 9.95f ? juce::String ((double) shown, 1) : juce::String (juce::roundToInt (shown));
}

std::vector<PaintedText> LevelMeter::texts() const
{
    std::vector<PaintedText> result;
    const auto bh = barHeight();

    if (showValue)
        result.push_back ({ fillFromTop ? formatReduction (displayedDb) : juce::String ((double) displayedDb, 1),
                            readoutFont,
                            { 0.0f, bh, (float) getWidth(), (float) getHeight() - bh }, palette::light });

    const auto [bw, sw] = splitBarAndScale (getWidth(), barWidth);
    if (sw > 0 && getHeight() >= 1 && maxDb >= 0.0f)
        for (int j = 0; (float) j <= maxDb; j += 6)
            placeIfClear (result, scaleLabel (scaleFont, bw, sw, markY ((float) j), bh, juce::String (fillFromTop ? -j : j)));

    return result;
}

CorrelationMeter::CorrelationMeter (std::function<float()> getter) : valueGetter (std::move (getter))
{
    setOpaque (true);
    startTimer (meterPeriodMs);
}

CorrelationMeter::~CorrelationMeter() { stopTimer(); }

void CorrelationMeter::timerCallback()
{
    // Eases at the same rate both ways over a range of 2, so changes of 0.0002 or less are not
    // redrawn.
    if (approach (displayedValue, poll (valueGetter, 0.0f, -1.0f, 1.0f), 0.25f, 0.25f, 2.0f))
        repaint();
}

void CorrelationMeter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    g.fillAll (palette::panel);
    g.setColour (palette::well);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);

    const auto iw = std::max (w - 4.0f, 0.0f);
    const auto ih = std::max (h - 4.0f, 0.0f);
    const auto cx = iw / 2.0f + 2.0f;

    if (ih > 0.0f)
    {
        g.setColour (palette::outline);
        // The centre line is snapped to a whole pixel by truncating.
        g.fillRect ((float) (int) cx, 2.0f, 1.0f, ih);
    }

    // Maps -1 .. 1 onto 2 .. 2 + iw. With iw = 100 and a value of -0.5, p = 27 and cx = 52, so a
    // red bar 25 pixels wide runs left of the centre.
    const auto p = 2.0f + iw * (displayedValue + 1.0f) / 2.0f;
    if (displayedValue < 0.0f)
    {
        g.setColour (juce::Colour (0xFFD6534A));
        g.fillRoundedRectangle (p, 2.0f, cx - p, ih, 2.0f);
    }
    else
    {
        g.setColour (juce::Colour (0xFF5ECB6E));
        g.fillRoundedRectangle (cx, 2.0f, p - cx, ih, 2.0f);
    }

    outlineWell (g, w, h);
}

PeakRmsMeter::PeakRmsMeter (std::function<float()> peak, std::function<float()> rms, float min, float max, int bar)
    : peakGetter (std::move (peak)), rmsGetter (std::move (rms)), minDb (min), maxDb (max), barWidth (bar)
{
    setOpaque (true);
    startTimer (meterPeriodMs);
}

PeakRmsMeter::~PeakRmsMeter() { stopTimer(); }

void PeakRmsMeter::timerCallback()
{
    const auto p = poll (peakGetter, minDb, minDb, maxDb);
    const auto r = poll (rmsGetter, minDb, minDb, maxDb);

    const auto range = maxDb - minDb;
    auto moved = approach (peakDb, p, 0.7f, 0.12f, range);
    // Putting moved last ensures approach still runs on the RMS value after the peak has already
    // moved.
    moved = approach (rmsDb, r, 0.4f, 0.15f, range) || moved;
    const auto holdBefore = holdDb;

    // The hold follows the raw polled peak, not the smoothed one. It stays put for holdTicks ticks
    // and then falls 0.5 dB per tick, about 15 dB a second, never going below minDb.
    if (p >= holdDb)
    {
        holdDb = p;
        holdCounter = holdTicks;
    }
    else if (holdCounter > 0)
    {
        --holdCounter;
    }
    else
    {
        holdDb = std::max (holdDb - 0.5f, minDb);
    }

    // The scale beside the bar stays as it is: only the bar is repainted.
    if (moved || ! juce::exactlyEqual (holdDb, holdBefore))
        repaint (0, 0, splitBarAndScale (getWidth(), barWidth).first, getHeight());
}

float PeakRmsMeter::position (float levelDb) const noexcept
{
    const auto c = juce::jlimit (0.0f, 1.0f, (levelDb - minDb) / (maxDb - minDb));
    // The cubic crowds the low levels together: on -60 .. 0, a level of -12 sits at 0.512 of the
    // height and -48 at 0.008.
    return c * c * c;
}

void PeakRmsMeter::paint (juce::Graphics& g)
{
    const auto [bw, sw] = splitBarAndScale (getWidth(), barWidth);
    const auto height = (float) getHeight();
    const auto fbw = (float) bw;
    const auto iw = std::max (fbw - 4.0f, 0.0f);
    const auto ih = std::max (height - 4.0f, 0.0f);
    const auto bottom = ih + 2.0f;
    auto levelY = [&] (float levelDb) { return bottom - ih * position (levelDb); };

    g.fillAll (palette::panel);
    g.setColour (palette::well);
    g.fillRoundedRectangle (0.0f, 0.0f, fbw, height, 3.0f);

    // Faint lines every 6 dB from 0 down to minDb.
    if (minDb <= 0.0f)
    {
        g.setColour (juce::Colour (0x1AFFFFFF));
        for (float level = 0.0f; level >= minDb; level -= 6.0f)
            g.drawLine (2.0f, levelY (level), iw + 2.0f, levelY (level), 1.0f);
    }

    // Green up to -12 dB, yellow up to 0 dB, red above, with hard edges.
    const auto cx = iw / 2.0f + 2.0f;
    // Doubled stops 0.001 apart make hard colour edges. The gradient runs from the bottom to y =
    // 2, so its 0 .. 1 matches position().
    auto zoneGradient = [&] (juce::Colour low, juce::Colour middle, juce::Colour high)
    {
        juce::ColourGradient gradient (low, cx, bottom, high, cx, 2.0f, false);
        const auto yellowFrom = (double) position (-12.0f), redFrom = (double) position (0.0f);
        gradient.addColour (juce::jlimit (0.0, 1.0, yellowFrom), low);
        gradient.addColour (juce::jlimit (0.0, 1.0, yellowFrom + 0.001), middle);
        gradient.addColour (juce::jlimit (0.0, 1.0, redFrom), middle);
        gradient.addColour (juce::jlimit (0.0, 1.0, redFrom + 0.001), high);
        return gradient;
    };

    const auto rmsHeight = ih * position (rmsDb);
    g.setGradientFill (zoneGradient (juce::Colour (0xFF5ECB6E), juce::Colour (0xFFD9C94A), juce::Colour (0xFFE6453C)));
    g.fillRoundedRectangle (2.0f, bottom - rmsHeight, iw, rmsHeight, 2.0f);

    // The peak strip uses darker shades of the same zones.
    g.setGradientFill (zoneGradient (juce::Colour (0xFF2F6B3A), juce::Colour (0xFF8A7A1F), juce::Colour (0xFFCF3C34)));
    g.fillRoundedRectangle (2.0f, levelY (peakDb) - 2.0f, iw, 4.0f, 1.5f);

    // The hold line turns red at or above 0 dB.
    g.setColour (holdDb < 0.0f ? juce::Colour (0xFFF0F0F0) : juce::Colour (0xFFFF5A50));
    g.fillRect (2.0f, levelY (holdDb) - 1.0f, iw, 2.0f);

    outlineWell (g, fbw, height);

    if (sw > 0 && height >= 1.0f)
    {
        g.setColour (palette::scale);
        for (const int mark : scaleMarks)
            if (minDb <= (float) mark && (float) mark <= maxDb)
                drawScaleTick (g, bw, levelY ((float) mark));

        for (const auto& label : texts())
            label.draw (g);
    }
}

std::vector<PaintedText> PeakRmsMeter::texts() const
{
    std::vector<PaintedText> result;
    const auto [bw, sw] = splitBarAndScale (getWidth(), barWidth);
    const auto height = (float) getHeight();
    if (sw <= 0 || height < 1.0f)
        return result;

    // The ends of the scale first: where the cubic scale crowds the low marks, inner ones give way.
    const auto ih = std::max (height - 4.0f, 0.0f);
    for (const int mark : scaleMarks)
        if (minDb <= (float) mark && (float) mark <= maxDb)
            placeIfClear (result, scaleLabel (scaleFont, bw, sw, ih + 2.0f - ih * position ((float) mark), height, juce::String (mark)));

    return result;
}

// Plots what HQ does at the top of the band, at 44.1 kHz, as PNG files:
//  - the equaliser: the magnitude of a stage with HQ off and on, measured from its impulse
//    response, against its analogue prototype;
//  - the compressor's saturator: the spectrum of a driven tone with HQ off and on.
//   PlotResponses OUTPUT_FOLDER
#include "dsp/AnalogMatch.h"
#include "dsp/FET1176.h"
#include "dsp/SSLStrip.h"
#include "ToolOutput.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace
{
// At 44.1 kHz the top of the band, 22050 Hz, lies close to the 16 kHz stages and the 7 kHz tone's
// harmonics plotted here.
constexpr double sampleRate = 44100.0;
constexpr int fftOrder = 14;
// 16384 points, so bins lie 44100 / 16384, about 2.69 Hz, apart.
constexpr int fftSize = 1 << fftOrder;

/** Bins 0 to fftSize/2 of a signal's magnitude spectrum in dB, with its largest at 0 dB when
    normalised, under a Kaiser window whose side lobes lie far below what the plots show. */
std::vector<float> spectrumDb (std::vector<float> data, bool windowed, bool normalised)
{
    // JUCE's frequency-only transform works in place on twice the FFT size; the added samples are
    // zeros, and so is any tail a shorter input lacks.
    data.resize (2 * fftSize, 0.0f);
    if (windowed)
        juce::dsp::WindowingFunction<float> (fftSize, juce::dsp::WindowingFunction<float>::kaiser, true, 30.0f)
            .multiplyWithWindowingTable (data.data(), fftSize);
    juce::dsp::FFT (fftOrder).performFrequencyOnlyForwardTransform (data.data(), true);
    // Keeps bins 0 to 8192; bin k stands for k × 44100 / 16384 Hz, and the last one is the Nyquist
    // frequency.
    data.resize ((size_t) fftSize / 2 + 1);
    // Unnormalised, a unit impulse's response gives the stage's gain directly, so 0 dB means unity
    // gain.
    const auto reference = normalised ? *std::max_element (data.begin(), data.end()) : 1.0f;
    for (auto& value : data)
        value = juce::Decibels::gainToDecibels (value / reference, -300.0f);
    return data;
}

/** The magnitude response in dB, bin by bin, of the stage that configure switches in. */
std::vector<float> measuredResponseDb (const std::function<void (SSLStrip&)>& configure, bool highQuality)
{
    SSLStrip strip;
    strip.phaseRotateOn = false;
    strip.highQuality = highQuality;
    // The settings and the stage are chosen before prepare is called, which is given fftSize as
    // its largest block so that the whole impulse goes through in one block.
    configure (strip);
    strip.prepare ({ sampleRate, (juce::uint32) fftSize, 1 });

    // Only the HF filter is run, so the curve is that one stage's response, not the whole strip's.
    StateVariableFilter* stage = &strip.hfFilter;
    std::vector<float> data (fftSize, 0.0f);
    data[0] = 1.0f;
    float* channels[] = { data.data() };
    // The buffer points at data's own memory, so the in-place processing below leaves the response
    // in data.
    juce::AudioBuffer<float> impulse (channels, 1, fftSize);
    juce::dsp::AudioBlock<float> block (impulse);
    StateVariableFilter::processInSeries (&stage, 1, block);
    // No window: the response starts at sample 0, where a window would scale the impulse down.
    return spectrumDb (std::move (data), false, false);
}

/** The spectrum of a sine at -6 dBFS through the compressor driven by driveDb, once settled. */
std::vector<float> drivenSpectrumDb (double frequency, float driveDb, bool highQuality)
{
    FET1176 fet;
    fet.highQuality = highQuality;
    fet.inputGain = driveDb;
    fet.prepare ({ sampleRate, 512, 1 });
    fet.updateGains();

    // A quarter second, 11025 samples, is processed and then left out of the analysis, giving the
    // compressor time to settle.
    const auto settling = (int) sampleRate / 4;
    juce::AudioBuffer<float> buffer (1, settling + fftSize);
    for (int n = 0; n < buffer.getNumSamples(); ++n)
        buffer.setSample (0, n, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * n / sampleRate));
    juce::dsp::AudioBlock<float> whole (buffer);
    // Blocks of at most 512 samples, as prepared; the 27409 samples make 53 full blocks and a last
    // one of 273.
    for (size_t start = 0; start < whole.getNumSamples(); start += 512)
    {
        auto block = whole.getSubBlock (start, std::min ((size_t) 512, whole.getNumSamples() - start));
        fet.process (block);
    }
    const auto* settled = buffer.getReadPointer (0, settling);
    // Windowed because 7 kHz fits no whole number of cycles into 16384 samples; normalised so the
    // largest bin is at 0 dB.
    return spectrumDb ({ settled, settled + fftSize }, true, true);
}

/** A curve's level over a pixel's span of frequencies: the largest bin in it. */
std::function<float (double, double)> binsOf (const std::vector<float>& db)
{
    // Holds db by reference, so the vector has to outlive the function; in main both spectra live
    // until it returns.
    return [&db] (double lowHz, double highHz)
    {
        // For a pixel spanning 7000 to 7050 Hz: 7000 × 16384 / 44100 ≈ 2600.6 rounds to bin 2601,
        // and 7050 gives 2619, so the largest of bins 2601 to 2619 is returned; a narrow peak
        // therefore stays visible when a pixel covers many bins.
        const auto first = (size_t) juce::roundToInt (lowHz / sampleRate * fftSize);
        // last is at least first so the range is never empty, and last + 1 is capped at db.size()
        // so the span stops at the Nyquist bin.
        const auto last = std::max (first, (size_t) juce::roundToInt (highHz / sampleRate * fftSize));
        return *std::max_element (db.begin() + (long) first, db.begin() + (long) std::min (last + 1, db.size()));
    };
}

struct Curve
{
    juce::String name;
    juce::Colour colour;
    std::function<float (double, double)> db; // over a span of frequencies
    float thickness;
};

struct Axes
{
    juce::String title;
    float lowestDb, highestDb, stepDb;
    bool linearFrequency = false; // for spectra, whose components lie evenly spaced
};

// Draws the curves over a grid with labels and the title, then returns whether the PNG was
// written.
bool writePlot (const Axes& axes, const std::vector<Curve>& curves, const juce::File& file)
{
    constexpr int width = 900, height = 420;
    const juce::Rectangle<float> area (60.0f, 40.0f, width - 80.0f, height - 90.0f);
    // A logarithmic axis cannot start at 0 Hz, so it starts at 20 Hz; both kinds end at 22050 Hz.
    const auto lowHz = axes.linearFrequency ? 0.0 : 20.0, highHz = sampleRate / 2.0;

    // share maps a frequency to 0 to 1 across the plot, and hzAt reverses it; on the log axis 1
    // kHz gives ln 50 / ln 1102.5 ≈ 0.56.
    auto share = [&] (double hz) { return axes.linearFrequency ? (hz - lowHz) / (highHz - lowHz) : std::log (hz / lowHz) / std::log (highHz / lowHz); };
    auto hzAt = [&] (double s) { return axes.linearFrequency ? lowHz + s * (highHz - lowHz) : lowHz * std::pow (highHz / lowHz, s); };
    auto x = [&] (double hz) { return area.getX() + area.getWidth() * (float) share (hz); };
    auto y = [&] (float db)
    {
        // Levels outside the range are drawn on its edge rather than off the plot.
        const auto clamped = juce::jlimit (axes.lowestDb, axes.highestDb, db);
        return area.getBottom() - area.getHeight() * (clamped - axes.lowestDb) / (axes.highestDb - axes.lowestDb);
    };

    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xFF1C1D20));
    g.setFont (juce::Font (juce::FontOptions (13.0f)));

    // Grid: every kilohertz, or decades and their multiples; every step of the level.
    g.setColour (juce::Colour (0xFF35373C));
    // On the log axis this gives 20 to 90 Hz, then every hundred, thousand and ten thousand up to
    // 20 kHz; 30 kHz is past the Nyquist frequency.
    std::vector<double> gridHz;
    if (axes.linearFrequency)
        for (auto hz = 1000.0; hz < highHz; hz += 1000.0)
            gridHz.push_back (hz);
    else
        for (double decade = 10.0; decade <= 10000.0; decade *= 10.0)
            for (int m = 1; m <= 9; ++m)
                if (decade * m >= lowHz && decade * m <= highHz)
                    gridHz.push_back (decade * m);
    for (const auto hz : gridHz)
        g.drawVerticalLine ((int) x (hz), area.getY(), area.getBottom());
    // For the response plots this gives -6, 0, 6, 12 and 18 dB.
    for (auto db = axes.lowestDb; db <= axes.highestDb; db += axes.stepDb)
        g.drawHorizontalLine ((int) y (db), area.getX(), area.getRight());

    g.setColour (juce::Colour (0xFF8A8F98));
    const auto labels = axes.linearFrequency
                            ? std::vector<std::pair<double, const char*>> { { 0.0, "0" }, { 5000.0, "5k" }, { 10000.0, "10k" }, { 15000.0, "15k" }, { 20000.0, "20k" } }
                            : std::vector<std::pair<double, const char*>> { { 20.0, "20" }, { 100.0, "100" }, { 1000.0, "1k" }, { 10000.0, "10k" }, { 20000.0, "20k" } };
    for (const auto& [hz, text] : labels)
        g.drawText (text, juce::Rectangle<float> (x (hz) - 20.0f, area.getBottom() + 4.0f, 40.0f, 16.0f), juce::Justification::centred);
    for (auto db = axes.lowestDb; db <= axes.highestDb; db += axes.stepDb)
        g.drawText (juce::String (juce::roundToInt (db)) + " dB", juce::Rectangle<float> (0.0f, y (db) - 8.0f, area.getX() - 6.0f, 16.0f),
                    juce::Justification::centredRight);

    for (size_t i = 0; i < curves.size(); ++i)
    {
        const auto& curve = curves[i];
        juce::Path path;
        // px runs to the width inclusive, so 821 points for the 820-pixel plot.
        for (int px = 0; px <= (int) area.getWidth(); ++px)
        {
            // Each pixel spans from its own frequency to the next pixel's; the last one would
            // reach past Nyquist, so it is capped.
            const auto from = hzAt (px / (double) area.getWidth()), to = std::min (hzAt ((px + 1) / (double) area.getWidth()), highHz);
            const juce::Point<float> point (area.getX() + (float) px, y (curve.db (from, to)));
            px == 0 ? path.startNewSubPath (point) : path.lineTo (point);
        }
        g.setColour (curve.colour);
        g.strokePath (path, juce::PathStrokeType (curve.thickness));
        // Names sit side by side across the top, 170 pixels apart, in the curve's colour.
        g.drawText (curve.name, juce::Rectangle<float> (area.getX() + 10.0f + 170.0f * (float) i, area.getY() + 8.0f, 160.0f, 16.0f),
                    juce::Justification::centredLeft);
    }

    g.setColour (juce::Colour (0xFFD8DADF));
    g.setFont (juce::Font (juce::FontOptions (15.0f, juce::Font::bold)));
    g.drawText (axes.title, juce::Rectangle<float> (area.getX(), 8.0f, area.getWidth(), 24.0f), juce::Justification::centredLeft);

    return tool_output::writePng (image, file);
}

// The same colours mark HQ off and on in all three plots.
const auto hqOffColour = juce::Colour (0xFFD6534A);
const auto hqOnColour = juce::Colour (0xFF5AA9E6);

/** The HF stage that configure sets up, HQ off and on, against its analogue prototype. */
bool writeResponsePlot (const juce::String& title, const std::function<void (SSLStrip&)>& configure,
                        const analog_match::Prototype& prototype, const juce::File& file)
{
    const auto off = measuredResponseDb (configure, false);
    const auto on = measuredResponseDb (configure, true);
    const std::vector<Curve> curves {
        { "analogue prototype", juce::Colour (0xFFD8DADF), [&prototype] (double hz, double)
          { return (float) (10.0 * std::log10 (analog_match::magnitudeSquared (prototype, hz))); }, 3.0f },
        { "HQ off", hqOffColour, [&off] (double hz, double) { return off[(size_t) juce::roundToInt (hz / sampleRate * fftSize)]; }, 1.8f },
        { "HQ on", hqOnColour, [&on] (double hz, double) { return on[(size_t) juce::roundToInt (hz / sampleRate * fftSize)]; }, 1.8f },
    };
    // -6 to 18 dB in 6 dB steps leaves room above the +12 dB boost.
    return writePlot ({ title, -6.0f, 18.0f, 6.0f }, curves, file);
}
} // namespace

// Returns 2 on wrong arguments, 1 when any plot cannot be written, otherwise 0.
int main (int argc, char** argv)
{
    const auto outputFolder = tool_output::folderFromArguments (argc, argv, "PlotResponses");
    if (! outputFolder)
        return 2;
    const auto& folder = *outputFolder;

    juce::ScopedJuceInitialiser_GUI juce;

    // Both spectra are kept in main because the curves given to binsOf refer to them by reference.
    const auto off = drivenSpectrumDb (7000.0, 30.0f, false);
    const auto on = drivenSpectrumDb (7000.0, 30.0f, true);

    // && stops at the first plot that fails, so later files are then not written.
    const auto ok = writeResponsePlot ("HF bell, +12 dB at 16 kHz, at 44.1 kHz",
                                       [] (SSLStrip& s) { s.hfGain = 12.0f; s.hfFreq = 16000.0f; s.hfBell = true; },
                                       analog_match::peak (16000.0, 0.7, 12.0), folder.getChildFile ("hq-bell-16k.png"))
                    && writeResponsePlot ("HF shelf, +12 dB at 16 kHz, at 44.1 kHz",
                                          [] (SSLStrip& s) { s.hfGain = 12.0f; s.hfFreq = 16000.0f; },
                                          analog_match::highShelf (16000.0, 0.7, 12.0), folder.getChildFile ("hq-shelf-16k.png"))
                    && writePlot ({ "Compressor, 7 kHz at -6 dBFS driven +30 dB, at 44.1 kHz: spectrum", -160.0f, 0.0f, 20.0f, true },
                                  { { "HQ off", hqOffColour, binsOf (off), 1.4f }, { "HQ on", hqOnColour, binsOf (on), 1.4f } },
                                  folder.getChildFile ("hq-saturator-7k.png"));
    return ok ? 0 : 1;
}

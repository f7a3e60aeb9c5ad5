// Plots what HQ does to the equaliser at the top of the band: the magnitude of a stage with
// HQ off and on, measured from its impulse response, against its analogue prototype, at
// 44.1 kHz, as PNG files:
//   PlotResponses OUTPUT_FOLDER
#include "dsp/AnalogMatch.h"
#include "dsp/SSLStrip.h"
#include "ToolOutput.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int fftOrder = 14;
constexpr int fftSize = 1 << fftOrder;

/** The magnitude response in dB, bin by bin, of the stage that configure switches in. */
std::vector<float> measuredResponseDb (const std::function<void (SSLStrip&)>& configure, bool highQuality)
{
    SSLStrip strip;
    strip.phaseRotateOn = false;
    strip.highQuality = highQuality;
    configure (strip);
    strip.prepare ({ sampleRate, (juce::uint32) fftSize, 1 });

    StateVariableFilter* stage = &strip.hfFilter;
    std::vector<float> data (2 * fftSize, 0.0f);
    data[0] = 1.0f;
    float* channels[] = { data.data() };
    juce::AudioBuffer<float> impulse (channels, 1, fftSize);
    juce::dsp::AudioBlock<float> block (impulse);
    StateVariableFilter::processInSeries (&stage, 1, block);

    juce::dsp::FFT (fftOrder).performFrequencyOnlyForwardTransform (data.data(), true);
    std::vector<float> db ((size_t) fftSize / 2 + 1);
    for (size_t bin = 0; bin < db.size(); ++bin)
        db[bin] = juce::Decibels::gainToDecibels (data[bin], -200.0f);
    return db;
}

struct Plot
{
    juce::String title;
    std::function<void (SSLStrip&)> configure;
    analog_match::Prototype prototype;
    float lowestDb, highestDb;
};

bool writePlot (const Plot& plot, const juce::File& file)
{
    constexpr int width = 900, height = 420;
    const juce::Rectangle<float> area (60.0f, 40.0f, width - 80.0f, height - 90.0f);
    const auto lowHz = 20.0, highHz = sampleRate / 2.0;

    auto x = [&] (double hz) { return area.getX() + area.getWidth() * (float) (std::log (hz / lowHz) / std::log (highHz / lowHz)); };
    auto y = [&] (float db)
    {
        const auto clamped = juce::jlimit (plot.lowestDb, plot.highestDb, db);
        return area.getBottom() - area.getHeight() * (clamped - plot.lowestDb) / (plot.highestDb - plot.lowestDb);
    };

    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xFF1C1D20));
    g.setFont (juce::Font (juce::FontOptions (13.0f)));

    // Grid: decades and their multiples, and every 6 dB.
    g.setColour (juce::Colour (0xFF35373C));
    for (double decade = 10.0; decade <= 10000.0; decade *= 10.0)
        for (int m = 1; m <= 9; ++m)
            if (const auto hz = decade * m; hz >= lowHz && hz <= highHz)
                g.drawVerticalLine ((int) x (hz), area.getY(), area.getBottom());
    for (auto db = plot.lowestDb; db <= plot.highestDb; db += 6.0f)
        g.drawHorizontalLine ((int) y (db), area.getX(), area.getRight());

    g.setColour (juce::Colour (0xFF8A8F98));
    for (const auto& [hz, text] : { std::pair { 20.0, "20" }, { 100.0, "100" }, { 1000.0, "1k" }, { 10000.0, "10k" }, { 20000.0, "20k" } })
        g.drawText (text, juce::Rectangle<float> (x (hz) - 20.0f, area.getBottom() + 4.0f, 40.0f, 16.0f), juce::Justification::centred);
    for (auto db = plot.lowestDb; db <= plot.highestDb; db += 6.0f)
        g.drawText (juce::String (juce::roundToInt (db)) + " dB", juce::Rectangle<float> (0.0f, y (db) - 8.0f, area.getX() - 6.0f, 16.0f),
                    juce::Justification::centredRight);

    struct Curve
    {
        juce::String name;
        juce::Colour colour;
        std::function<float (double)> db;
    };
    const auto off = measuredResponseDb (plot.configure, false);
    const auto on = measuredResponseDb (plot.configure, true);
    auto atBin = [] (const std::vector<float>& response)
    {
        return [&response] (double hz) { return response[(size_t) juce::roundToInt (hz / sampleRate * fftSize)]; };
    };
    const Curve curves[] = {
        { "analogue prototype", juce::Colour (0xFFD8DADF), [&plot] (double hz)
          { return (float) (10.0 * std::log10 (analog_match::magnitudeSquared (plot.prototype, hz))); } },
        { "HQ off", juce::Colour (0xFFD6534A), atBin (off) },
        { "HQ on", juce::Colour (0xFF5AA9E6), atBin (on) },
    };

    for (size_t i = 0; i < std::size (curves); ++i)
    {
        const auto& curve = curves[i];
        juce::Path path;
        for (int px = 0; px <= (int) area.getWidth(); ++px)
        {
            const auto hz = lowHz * std::pow (highHz / lowHz, px / (double) area.getWidth());
            const juce::Point<float> point (area.getX() + (float) px, y (curve.db (hz)));
            px == 0 ? path.startNewSubPath (point) : path.lineTo (point);
        }
        g.setColour (curve.colour);
        g.strokePath (path, juce::PathStrokeType (i == 0 ? 3.0f : 1.8f));
        g.drawText (curve.name, juce::Rectangle<float> (area.getX() + 10.0f + 170.0f * (float) i, area.getY() + 8.0f, 160.0f, 16.0f),
                    juce::Justification::centredLeft);
    }

    g.setColour (juce::Colour (0xFFD8DADF));
    g.setFont (juce::Font (juce::FontOptions (15.0f, juce::Font::bold)));
    g.drawText (plot.title, juce::Rectangle<float> (area.getX(), 8.0f, area.getWidth(), 24.0f), juce::Justification::centredLeft);

    return tool_output::writePng (image, file);
}
} // namespace

int main (int argc, char** argv)
{
    const auto outputFolder = tool_output::folderFromArguments (argc, argv, "PlotResponses");
    if (! outputFolder)
        return 2;
    const auto& folder = *outputFolder;

    juce::ScopedJuceInitialiser_GUI juce;

    const Plot bell { "HF bell, +12 dB at 16 kHz, at 44.1 kHz",
                      [] (SSLStrip& s) { s.hfGain = 12.0f; s.hfFreq = 16000.0f; s.hfBell = true; },
                      analog_match::peak (16000.0, 0.7, 12.0), -6.0f, 18.0f };
    const Plot shelf { "HF shelf, +12 dB at 16 kHz, at 44.1 kHz",
                       [] (SSLStrip& s) { s.hfGain = 12.0f; s.hfFreq = 16000.0f; },
                       analog_match::highShelf (16000.0, 0.7, 12.0), -6.0f, 18.0f };

    const auto ok = writePlot (bell, folder.getChildFile ("hq-bell-16k.png"))
                    && writePlot (shelf, folder.getChildFile ("hq-shelf-16k.png"));
    return ok ? 0 : 1;
}

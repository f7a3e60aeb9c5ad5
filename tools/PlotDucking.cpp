// Draws music ducked under a voice by the compressor listening to the voice on its key input,
// as a PNG file: the voice on the key, the music before and after, and the gain reduction.
//   PlotDucking OUTPUT_FOLDER
#include "PluginProcessor.h"
#include "ToolOutput.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr double seconds = 6.0;

/** A chord held on a pad: three tones with a slow swell, the same on both sides. */
float music (int i)
{
    const auto t = (double) i / sampleRate;
    auto value = 0.0;
    for (const auto frequency : { 220.0, 277.18, 329.63 })
        value += std::sin (juce::MathConstants<double>::twoPi * frequency * t);
    return (float) (0.12 * value * (0.9 + 0.1 * std::sin (juce::MathConstants<double>::twoPi * 0.3 * t)));
}

/** A voice: phrases of syllables on a buzzing 150 Hz tone, with pauses between them. */
float voice (int i)
{
    const auto t = (double) i / sampleRate;
    const auto inPhrase = t > 0.8 && std::fmod (t - 0.8, 2.4) < 1.5;
    if (! inPhrase)
        return 0.0f;
    const auto syllables = 0.6 + 0.4 * std::sin (juce::MathConstants<double>::twoPi * 4.0 * t);
    const auto phase = std::fmod (150.0 * t, 1.0);
    return (float) (0.5 * syllables * (2.0 * phase - 1.0));
}

/** The largest magnitude of each column's samples, for a waveform drawn as its envelope. */
std::vector<float> columnPeaks (const std::vector<float>& samples, int columns)
{
    std::vector<float> peaks ((size_t) columns, 0.0f);
    for (size_t i = 0; i < samples.size(); ++i)
    {
        auto& peak = peaks[std::min ((size_t) columns - 1, i * (size_t) columns / samples.size())];
        peak = std::max (peak, std::abs (samples[i]));
    }
    return peaks;
}

void drawWaveform (juce::Graphics& g, juce::Rectangle<float> lane, const std::vector<float>& peaks, juce::Colour colour)
{
    juce::Path path;
    const auto centre = lane.getCentreY(), half = lane.getHeight() / 2.0f;
    path.startNewSubPath (lane.getX(), centre);
    for (size_t x = 0; x < peaks.size(); ++x)
        path.lineTo (lane.getX() + (float) x, centre - half * std::min (1.0f, peaks[x]));
    for (size_t x = peaks.size(); x-- > 0;)
        path.lineTo (lane.getX() + (float) x, centre + half * std::min (1.0f, peaks[x]));
    path.closeSubPath();
    g.setColour (colour);
    g.fillPath (path);
}
} // namespace

int main (int argc, char** argv)
{
    const auto folder = tool_output::folderFromArguments (argc, argv, "PlotDucking");
    if (! folder)
        return 2;
    juce::ScopedJuceInitialiser_GUI gui;

    TovrinChannelStripProcessor processor;
    auto layout = processor.getBusesLayout();
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::mono();
    processor.setBusesLayout (layout);
    for (const auto& [id, value] : { std::pair { "fet_bypass", 0.0f }, { "fet_extKey", 1.0f }, { "fet_keyHpf", 100.0f },
                                     { "fet_inputGain", 0.0f }, { "fet_outputGain", -2.0f } })
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
    processor.prepareToPlay (sampleRate, blockSize);

    // One block from sample `start` on: the music on both sides, the voice on the key.
    juce::AudioBuffer<float> buffer (3, blockSize);
    juce::MidiBuffer midi;
    auto runBlock = [&] (int start)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            buffer.setSample (0, i, music (start + i));
            buffer.setSample (1, i, music (start + i));
            buffer.setSample (2, i, voice (start + i));
        }
        processor.processBlock (buffer, midi);
    };

    // Half a second of the music alone first: the compressor's envelopes start from 0 dB.
    for (int start = -(int) (sampleRate / 2); start < 0; start += blockSize)
        runBlock (start);

    const auto frames = (int) (seconds * sampleRate);
    std::vector<float> key, before, after, reduction;
    for (int start = 0; start < frames; start += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            key.push_back (voice (start + i));
            before.push_back (music (start + i));
        }
        runBlock (start);
        after.insert (after.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        reduction.push_back (processor.fet1176.gainReductionDb.load());
    }

    constexpr int width = 900, laneHeight = 90, left = 110, top = 30;
    const auto plotWidth = width - left - 20;
    juce::Image image (juce::Image::RGB, width, top + 3 * (laneHeight + 20) + 10, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xFF1C1D20));
    g.setFont (juce::FontOptions (13.0f));
    g.setColour (juce::Colour (0xFFD8DADF));
    g.drawText ("Music ducked under a voice: 1176 Ext Key on, Key HPF 100 Hz, Input 0 dB, Output -2 dB", 10, 6, width - 20, 18,
                juce::Justification::centredLeft);

    auto lane = [&] (int index) { return juce::Rectangle<float> ((float) left, (float) (top + index * (laneHeight + 20)), (float) plotWidth, (float) laneHeight); };
    const juce::String captions[] = { "Key: voice", "Music: in (grey)\nand out", "Gain reduction\n0 to 15 dB" };
    for (int index = 0; index < 3; ++index)
    {
        g.setColour (juce::Colour (0xFF101113));
        g.fillRect (lane (index));
        g.setColour (juce::Colour (0xFFD8DADF));
        g.drawFittedText (captions[index], 8, (int) lane (index).getY(), left - 14, laneHeight, juce::Justification::centredLeft, 3);
    }

    drawWaveform (g, lane (0), columnPeaks (key, plotWidth), juce::Colour (0xFF5AA9E6));
    drawWaveform (g, lane (1), columnPeaks (before, plotWidth), juce::Colour (0xFF4A4D55));
    drawWaveform (g, lane (1), columnPeaks (after, plotWidth), juce::Colour (0xFFE0A13A));

    // The reduction drawn downwards from the top of its lane, 15 dB at the bottom.
    const auto area = lane (2);
    juce::Path trace;
    for (size_t block = 0; block < reduction.size(); ++block)
    {
        const auto x = area.getX() + area.getWidth() * (float) block / (float) reduction.size();
        const auto y = area.getY() + area.getHeight() * std::min (1.0f, reduction[block] / 15.0f);
        block == 0 ? trace.startNewSubPath (x, y) : trace.lineTo (x, y);
    }
    g.setColour (juce::Colour (0xFFE0A13A));
    g.strokePath (trace, juce::PathStrokeType (2.0f));

    const auto file = folder->getChildFile ("ducking.png");
    if (! tool_output::writePng (image, file))
    {
        std::fprintf (stderr, "PlotDucking: cannot write %s\n", file.getFullPathName().toRawUTF8());
        return 1;
    }
    std::printf ("%s\n", file.getFullPathName().toRawUTF8());
    return 0;
}

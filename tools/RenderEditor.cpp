// Renders the plug-in's editor to PNG files, as it looks at full size, with sections collapsed,
// zoomed to 150 % and with the response view open on the test signal, without a window or a
// display:
//   RenderEditor OUTPUT_FOLDER
#include "PluginEditor.h"
#include "TestSignal.h"
#include "ToolOutput.h"

namespace
{
/** The component as its window shows it: at the scale of its own transform. */
bool writePng (juce::Component& component, const juce::File& file)
{
    const auto scale = std::sqrt (std::abs (component.getTransform().getDeterminant()));
    return tool_output::writePng (component.createComponentSnapshot (component.getLocalBounds(), true, scale), file);
}
/** The editor with its response view open, two seconds into the test signal through an EQ
    that cleans up low mids and brightens. */
bool renderResponseView (const juce::File& file)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 400;

    TovrinChannelStripProcessor processor;
    for (const auto& [id, value] : { std::pair { "ssl_hpfFreq", 70.0f }, { "ssl_lfGain", 3.0f }, { "ssl_lfFreq", 110.0f },
                                     { "ssl_lmfGain", -5.0f }, { "ssl_lmfFreq", 420.0f }, { "ssl_lmfQ", 1.6f },
                                     { "ssl_hmfGain", 4.5f }, { "ssl_hmfFreq", 3200.0f }, { "ssl_hmfQ", 0.8f },
                                     { "ssl_hfGain", 3.0f }, { "ssl_hfFreq", 10000.0f }, { "fet_inputGain", 2.0f } })
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    TovrinChannelStripEditor editor (processor);
    editor.setResponseViewOpen (true);

    TestSignal signal (rate);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < (int) (2.1 * rate) / blockSize; ++i)
    {
        for (int n = 0; n < blockSize; ++n)
        {
            const auto sample = signal.next();
            block.setSample (0, n, sample);
            block.setSample (1, n, sample);
        }
        processor.processBlock (block, midi);

        // The view's frame rate: four blocks of 400 samples a frame.
        if (i % 4 == 3)
            editor.responseView.refresh();
    }
    for (auto* meter : std::initializer_list<juce::Timer*> { editor.inputMeter.get(), editor.outputMeter.get(),
                                                            editor.compressorGrMeter.get(), editor.deEsserGrMeter.get(),
                                                            editor.correlationMeter.get() })
        for (int tick = 0; tick < 20; ++tick)
            meter->timerCallback();

    const auto ok = writePng (editor, file);

    // The view's state is remembered for later editors on this computer: close it when done.
    editor.setResponseViewOpen (false);
    return ok;
}
} // namespace

int main (int argc, char** argv)
{
    const auto outputFolder = tool_output::folderFromArguments (argc, argv, "RenderEditor");
    if (! outputFolder)
        return 2;
    const auto& folder = *outputFolder;

    juce::ScopedJuceInitialiser_GUI juce;

    TovrinChannelStripProcessor processor;
    TovrinChannelStripEditor editor (processor);

    bool ok = writePng (editor, folder.getChildFile ("editor.png"));

    // What a click on their collapse buttons does.
    editor.filterPanel.onToggle();
    editor.microShiftPanel.onToggle();
    ok = writePng (editor, folder.getChildFile ("editor-collapsed.png")) && ok;

    // The zoom is remembered for later editors on this computer: set it back when done.
    TovrinChannelStripEditor zoomed (processor);
    zoomed.setZoom (1.5f);
    ok = writePng (zoomed, folder.getChildFile ("editor-150.png")) && ok;
    zoomed.setZoom (1.0f);

    ok = renderResponseView (folder.getChildFile ("editor-response.png")) && ok;
    return ok ? 0 : 1;
}

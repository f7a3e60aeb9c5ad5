// Renders the plug-in's editor to PNG files, as it looks at full size, with sections collapsed
// and zoomed to 150 %, without a window or a display:
//   RenderEditor OUTPUT_FOLDER
#include "PluginEditor.h"
#include "ToolOutput.h"

namespace
{
/** The component as its window shows it: at the scale of its own transform. */
bool writePng (juce::Component& component, const juce::File& file)
{
    const auto scale = std::sqrt (std::abs (component.getTransform().getDeterminant()));
    return tool_output::writePng (component.createComponentSnapshot (component.getLocalBounds(), true, scale), file);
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

    return ok ? 0 : 1;
}

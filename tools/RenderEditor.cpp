// Renders the plug-in's editor to PNG files, as it looks at full size and with sections
// collapsed, without a window or a display:
//   RenderEditor OUTPUT_FOLDER
#include "PluginEditor.h"

namespace
{
bool writePng (juce::Component& component, const juce::File& file)
{
    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: RenderEditor OUTPUT_FOLDER\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
    folder.createDirectory();

    TovrinChannelStripProcessor processor;
    TovrinChannelStripEditor editor (processor);

    bool ok = writePng (editor, folder.getChildFile ("editor.png"));

    // What a click on their collapse buttons does.
    editor.filterPanel.onToggle();
    editor.microShiftPanel.onToggle();
    ok = writePng (editor, folder.getChildFile ("editor-collapsed.png")) && ok;

    return ok ? 0 : 1;
}

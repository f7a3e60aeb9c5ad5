#pragma once

// What the picture tools share: the output folder named on their command line, and PNG files.
#include <juce_graphics/juce_graphics.h>

#include <cstdio>
#include <optional>

namespace tool_output
{
/** The one folder the arguments name, relative to the working directory and created when
    missing; nothing, after a usage line on stderr, for any other arguments. */
inline std::optional<juce::File> folderFromArguments (int argc, char** argv, const char* program)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s OUTPUT_FOLDER\n", program);
        return std::nullopt;
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    folder.createDirectory();
    return folder;
}

/** Writes the image as a PNG file, replacing the file; false when nothing was written. */
inline bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace tool_output

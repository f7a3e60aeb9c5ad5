#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

/** The renderer's progress on a terminal: a bar for each file being rendered, drawn again in
    place at the bottom, and each finished file's result and every message printed above them
    for good. Every line fits the terminal's width, which is read again when the window is
    resized: text too long for a line continues on the next, long names are shortened in the
    middle. */
class ProgressLines
{
public:
    explicit ProgressLines (const juce::StringArray& names);
    ~ProgressLines();

    /** The file's share done and the speed achieved so far (audio seconds per second). */
    void set (size_t index, double share, double speed);

    /** The file is done: its bar goes, its result is printed. */
    void finish (size_t index, const juce::String& result);

    /** Prints the text above the bars, into stdout or stderr. */
    void print (FILE* stream, const juce::String& text);

    /** The text wrapped at spaces into lines of at most `width` columns, continuation lines
        indented; a word too long for a line is shortened in its middle. */
    static juce::StringArray fit (const juce::String& text, int width);

    /** The text in at most `width` columns, shortened in its middle with "...". */
    static juce::String shorten (const juce::String& text, int width);

private:
    void printLocked (FILE* stream, const juce::String& text);
    void drawBars();
    void eraseBars();
    int columns();

    std::mutex lock;
    juce::StringArray names;
    std::vector<double> done, speeds;
    std::vector<bool> finished;
    int barsDrawn = 0;
    juce::uint32 lastDrawn = 0;
};

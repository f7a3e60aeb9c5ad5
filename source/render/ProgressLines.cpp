/*
 * Draws one progress bar per unfinished file at the bottom of the terminal and prints messages
 * above them. Each change erases the bars by moving the cursor up over the lines last drawn,
 * writes any text, then draws the bars again. The public calls take the mutex, so workers on
 * several threads can report; printLocked, eraseBars and drawBars expect it to be held already.
 * The width is read from the terminal and read again after a SIGWINCH.
 */
#include "ProgressLines.h"

#include <csignal>
#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

namespace
{
// Starts true, so the first call to columns reads the real width.
std::atomic<bool> resized { true };
int width = 80;

// The handler only sets the flag; columns does the reading later.
void onResize (int) { resized.store (true); }
} // namespace

ProgressLines::ProgressLines (const juce::StringArray& fileNames)
    : names (fileNames), done ((size_t) fileNames.size(), -1.0), speeds ((size_t) fileNames.size(), 0.0),
      finished ((size_t) fileNames.size(), false)
{
    std::signal (SIGWINCH, onResize);
}

ProgressLines::~ProgressLines() { std::signal (SIGWINCH, SIG_DFL); }

int ProgressLines::columns()
{
    if (resized.exchange (false))
    {
        winsize size {};
        // If the ioctl fails, as when stdout is not a terminal, the width falls back to 80
        // columns.
        width = ::ioctl (STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
    }
    // The last column is left free: a character there wraps the line on some terminals.
    return std::max (20, width - 1);
}

juce::String ProgressLines::shorten (const juce::String& text, int columnsFree)
{
    if (text.length() <= columnsFree)
        return text;
    const auto kept = std::max (0, columnsFree - 3);
    // Keeps the head and the tail around "...": a 10-character name in 7 columns keeps 4
    // characters, 2 from each end.
    return text.substring (0, (kept + 1) / 2) + "..." + text.substring (text.length() - kept / 2);
}

juce::StringArray ProgressLines::fit (const juce::String& text, int columnsFree)
{
    // Wrapped at spaces; continuation lines are indented; a word longer than a line (a long
    // file name) is shortened in its middle.
    juce::StringArray lines;
    juce::String line;
    for (const auto& word : juce::StringArray::fromTokens (text, " ", ""))
    {
        if (word.isEmpty())
            continue;
        const auto indent = lines.isEmpty() ? 0 : 2;
        // Two columns are held back, so a shortened word still fits after a continuation line's
        // two-space indent.
        const auto piece = shorten (word, columnsFree - 2);
        // A word that would overflow the current line starts a new, indented line.
        if (line.isNotEmpty() && line.length() + 1 + piece.length() > columnsFree)
        {
            lines.add (line);
            line = "  " + piece;
        }
        else
            line += (line.isEmpty() ? juce::String::repeatedString (" ", indent) : juce::String (" ")) + piece;
    }
    // The last line is added even when it is empty, so empty text prints one blank line.
    lines.add (line);
    return lines;
}

void ProgressLines::set (size_t index, double share, double speed)
{
    const std::scoped_lock guard (lock);
    done[index] = share;
    speeds[index] = speed;
    const auto now = juce::Time::getMillisecondCounter();
    // Redraws at most every 100 ms unless the window was resized. The unsigned subtraction stays
    // correct when the millisecond counter wraps.
    if (now - lastDrawn >= 100 || resized.load())
    {
        lastDrawn = now;
        eraseBars();
        drawBars();
    }
}

void ProgressLines::finish (size_t index, const juce::String& result)
{
    const std::scoped_lock guard (lock);
    finished[index] = true;
    printLocked (stdout, result);
}

void ProgressLines::print (FILE* stream, const juce::String& text)
{
    const std::scoped_lock guard (lock);
    printLocked (stream, text);
}

void ProgressLines::printLocked (FILE* stream, const juce::String& text)
{
    eraseBars();
    // stdout is flushed first, so text sent to stderr lands below the erased bars and not ahead of
    // them.
    std::fflush (stdout);
    for (const auto& line : fit (text, columns()))
        std::fprintf (stream, "%s\n", line.toRawUTF8());
    std::fflush (stream);
    drawBars();
}

void ProgressLines::eraseBars()
{
    // Moves the cursor up over the bars drawn last. The next line returns to the line start and
    // clears to the end of the screen.
    if (barsDrawn > 0)
        std::printf ("\033[%dA", barsDrawn);
    std::printf ("\r\033[J");
    barsDrawn = 0;
}

void ProgressLines::drawBars()
{
    const auto free = columns();
    for (size_t i = 0; i < done.size(); ++i)
    {
        // Finished files get no bar, and neither do files with no progress yet (their share is
        // still -1).
        if (finished[i] || done[i] < 0.0)
            continue;
        // name [#####-----] 100%  123x: the bar takes what the name and the figures leave.
        const auto figures = juce::String::formatted (" %3d%%", (int) (done[i] * 100.0))
                             + (speeds[i] > 0.0 ? juce::String::formatted ("  %.0fx", speeds[i]) : juce::String());
        const auto nameWidth = juce::jlimit (8, 28, free / 3);
        // With 80 columns, free is 79 and the name gets 26 columns. A figure of " 50%" (4 columns,
        // no speed) leaves 79 - 26 - 3 - 4 = 46 for the bar; the 3 is " [" and "]".
        const auto barWidth = std::max (4, free - nameWidth - 3 - figures.length());
        const auto filled = (int) (done[i] * barWidth);
        const auto line = shorten (names[(int) i], nameWidth).paddedRight (' ', nameWidth) + " ["
                          + juce::String::repeatedString ("#", filled) + juce::String::repeatedString ("-", barWidth - filled) + "]"
                          + figures;
        // The line is shortened once more in case the minimum bar of 4 made it too long.
        std::printf ("%s\n", shorten (line, free).toRawUTF8());
        ++barsDrawn;
    }
    std::fflush (stdout);
}

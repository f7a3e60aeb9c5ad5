#pragma once

// Driving real windows on the display: the message loop, and the X server's own mouse and
// keyboard through xdotool, as a user's hands would.
#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

namespace juce::detail
{
// JUCE's Linux message loop step; the plug-in's code is built without modal loops, so the
// tests pump messages with it directly.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

inline void pumpMessages (int milliseconds = 100)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
}

/** Pumps messages until done() says so, for at most the given time. */
template <typename Condition>
void pumpMessagesUntil (Condition&& done, int milliseconds = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        pumpMessages (50);
}

/** Runs xdotool with the given arguments: keys typed, the mouse moved or clicked. */
inline void xdotool (const juce::StringArray& arguments)
{
    juce::ChildProcess process;
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);
    ASSERT_TRUE (process.start (command));
    process.waitForProcessToFinish (5000);
}

inline bool hasDisplay() { return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty(); }

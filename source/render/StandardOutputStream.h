#pragma once

#include <juce_core/juce_core.h>

/** The process's standard output as a stream, for a file written into a pipe: it goes forward
    only, and remembers whether any write failed (the reader went away). */
class StandardOutputStream : public juce::OutputStream
{
public:
    void flush() override {}
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return position; }
    bool write (const void* data, size_t numBytes) override;

    bool failed() const noexcept { return failure; }

private:
    juce::int64 position = 0;
    bool failure = false;
};

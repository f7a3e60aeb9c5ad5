#include "PluginProcessor.h"
#include "realtime/AllocationCounter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <random>

TEST (Processor, ProcessBlockAllocatesNothingWhileEveryParameterMoves)
{
    TovrinChannelStripProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    std::mt19937 random (77);
    std::uniform_real_distribution<float> position (0.0f, 1.0f);
    auto source = signals::noise (2, 512, 9);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    std::size_t allocations = 0;

    for (int block = 0; block < 400; ++block)
    {
        // The host moves parameters between blocks; every shaping value changes here.
        for (auto* parameter : processor.getParameters())
            if (block % 3 != 0 || position (random) < 0.3f)
                parameter->setValueNotifyingHost (position (random));

        buffer.makeCopyOf (source, true);
        const auto length = 1 + (block * 37) % 512;
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, 0, length);

        ScopedAllocationCount counter;
        processor.processBlock (view, midi);
        allocations += counter.count();
    }

    EXPECT_EQ (allocations, 0u);
}

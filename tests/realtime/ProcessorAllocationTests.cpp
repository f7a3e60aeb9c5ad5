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
    std::vector<float> pulled (AnalyzerTap::capacity);

    for (int block = 0; block < 400; ++block)
    {
        // The second half runs with the spectrum analyzer shown: read for a while, then left
        // unread until its FIFOs overflow.
        processor.analyzerTap.setReading (block >= 200);
        if (block < 250)
            for (const auto point : { AnalyzerTap::Point::input, AnalyzerTap::Point::output })
                processor.analyzerTap.pull (point, pulled.data(), (int) pulled.size());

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

TEST (Processor, SkippingSilenceAllocatesNothing)
{
    TovrinChannelStripProcessor processor;
    for (const auto* id : { "ms_bypass", "fet_bypass", "ds_bypass" })
        processor.apvts.getParameter (id)->setValueNotifyingHost (0.0f);
    processor.prepareToPlay (48000.0, 512);

    auto noise = signals::noise (2, 512, 3, 0.5f);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    std::size_t allocations = 0;
    int skipped = 0;
    processor.analyzerTap.setReading (true);

    // Noise, four seconds of silence (skipped once settled), noise again.
    for (int block = 0; block < 400; ++block)
    {
        if (block < 10 || block >= 390)
            buffer.makeCopyOf (noise, true);
        else
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::clear (buffer.getWritePointer (ch), 512);

        ScopedAllocationCount counter;
        processor.processBlock (buffer, midi);
        allocations += counter.count();
        skipped += processor.isSkippingSilence() ? 1 : 0;
    }

    EXPECT_GT (skipped, 100);
    EXPECT_EQ (allocations, 0u);
}

/*
 * Runs the whole processor's processBlock under the allocation counter, adding up counts over 400
 * blocks and expecting zero. The first test repeats its run without and with a stereo key bus.
 * Between blocks it moves parameters, varies the block length and switches the analyzer tap
 * between being read and being left to overflow. The second test sets three bypass parameters to 0
 * and feeds noise around a long silence. It checks that more than 100 blocks are reported as
 * skipped while nothing is allocated.
 */
#include "PluginProcessor.h"
#include "realtime/AllocationCounter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <random>

// Without a key, and with a stereo key that the detectors listen to when their switches move.
TEST (Processor, ProcessBlockAllocatesNothingWhileEveryParameterMoves)
{
    for (const int keyChannels : { 0, 2 })
    {
        TovrinChannelStripProcessor processor;
        if (keyChannels > 0)
        {
            // Input bus 1 is the key. Making it stereo gives four-channel buffers, two of audio
            // and two of key, which is what channels counts below.
            auto layout = processor.getBusesLayout();
            layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
            ASSERT_TRUE (processor.setBusesLayout (layout));
        }
        processor.prepareToPlay (48000.0, 512);

        std::mt19937 random (77);
        std::uniform_real_distribution<float> position (0.0f, 1.0f);
        const auto channels = 2 + keyChannels;
        auto source = signals::noise (channels, 512, 9);
        juce::AudioBuffer<float> buffer (channels, 512);
        juce::MidiBuffer midi;
        std::size_t allocations = 0;
        // Sized to the tap's whole capacity so a single pull can drain all that is queued.
        std::vector<float> pulled (AnalyzerTap::capacity);

        for (int block = 0; block < 400; ++block)
        {
            // The second half runs with the spectrum analyzer shown: read for a while, then left
            // unread until its FIFOs overflow.
            processor.analyzerTap.setReading (block >= 200);
            // Blocks 200 to 249 are pulled with reading on. From block 250 nothing is pulled, so
            // the FIFOs fill and overflow.
            if (block < 250)
                for (const auto point : { AnalyzerTap::Point::input, AnalyzerTap::Point::output })
                    processor.analyzerTap.pull (point, pulled.data(), (int) pulled.size());

            // The host moves parameters between blocks; every shaping value changes here.
            for (auto* parameter : processor.getParameters())
                if (block % 3 != 0 || position (random) < 0.3f)
                    parameter->setValueNotifyingHost (position (random));

            // A fresh copy of the noise each block, since processBlock overwrites the buffer. This
            // happens before the counter starts, so it is not counted.
            buffer.makeCopyOf (source, true);
            // Lengths run from 1 to 512 and change every block: block 0 gives 1, and block 14
            // gives 1 + 518 % 512 = 7.
            const auto length = 1 + (block * 37) % 512;
            // A view over the first length frames of the same channel data, so processBlock sees
            // odd sizes up to the 512 it was prepared for.
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, 0, length);

            ScopedAllocationCount counter;
            processor.processBlock (view, midi);
            allocations += counter.count();
        }

        EXPECT_EQ (allocations, 0u) << keyChannels << " key channels";
    }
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
    // Reading is switched on so the tap's path runs, though nothing pulls from it in this test.
    processor.analyzerTap.setReading (true);

    // Noise, four seconds of silence (skipped once settled), noise again.
    for (int block = 0; block < 400; ++block)
    {
        // Blocks 0 to 9 and 390 to 399 hold noise. The 380 blocks between are zeroed: 380 × 512
        // frames is about four seconds at 48 kHz.
        if (block < 10 || block >= 390)
            buffer.makeCopyOf (noise, true);
        else
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::clear (buffer.getWritePointer (ch), 512);

        ScopedAllocationCount counter;
        processor.processBlock (buffer, midi);
        allocations += counter.count();
        // The limit of more than 100 of the 380 silent blocks leaves room for the processor to
        // settle before it starts skipping.
        skipped += processor.isSkippingSilence() ? 1 : 0;
    }

    EXPECT_GT (skipped, 100);
    EXPECT_EQ (allocations, 0u);
}

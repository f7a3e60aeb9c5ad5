/*
 * Checks the path from the processor's analyzer tap into SpectrumAnalyzer. While a reader is
 * registered, processBlock copies input and output samples into the tap, and pulls feed them to
 * the analyzers. The first test pulls every third block and checks that the loudest band lies
 * within one band of the test tone, at the expected level. The second test checks the tap itself:
 * it copies nothing without a reader, keeps the oldest samples and drops the overflow, and starts
 * empty after the reader toggles off and on again.
 */
#include "editor/SpectrumAnalyzer.h"
#include "support/ProcessorHelpers.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

namespace
{
// Compares distances as log ratios, so 60 Hz is as far from 30 Hz as from 120 Hz. The strict
// comparison keeps the lower band on a tie.
int nearestBand (double frequency)
{
    int nearest = 0;
    for (int band = 1; band < SpectrumAnalyzer::numBands; ++band)
        if (std::abs (std::log (SpectrumAnalyzer::bandFrequency (band) / frequency))
            < std::abs (std::log (SpectrumAnalyzer::bandFrequency (nearest) / frequency)))
            nearest = band;
    return nearest;
}

// Index of the first maximum among the analyzer's levels.
int loudestBand (const SpectrumAnalyzer& analyzer)
{
    const auto& levels = analyzer.levels();
    return (int) std::distance (levels.begin(), std::max_element (levels.begin(), levels.end()));
}
} // namespace

TEST (Analyzer, FindsASineThroughTheProcessorsTapWithinOneBand)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 480;

    for (const auto frequency : { 1000.0, 60.0, 9000.0 })
    {
        // A fresh processor per frequency, so no filter or tap state carries over from the
        // previous tone.
        TovrinChannelStripProcessor processor;
        processor.prepareToPlay (rate, blockSize);
        processor.analyzerTap.setReading (true);

        SpectrumAnalyzer input, output;
        // 100 blocks of 480 stereo samples at amplitude 0.25, which is -12.04 dBFS.
        auto tone = signals::sine (2, blockSize * 100, frequency, rate, 0.25f);
        juce::MidiBuffer midi;
        std::vector<float> pulled (AnalyzerTap::capacity);

        // Three blocks a frame: 30 frames a second at 48 kHz.
        for (int block = 0; block < 100; ++block)
        {
            // Wraps the tone's channels at this block's offset without copying, so processBlock
            // works on the tone itself.
            juce::AudioBuffer<float> view (tone.getArrayOfWritePointers(), 2, block * blockSize, blockSize);
            processor.processBlock (view, midi);
            if (block % 3 != 2)
                continue;

            for (auto [point, analyzer] : { std::pair { AnalyzerTap::Point::input, &input },
                                            std::pair { AnalyzerTap::Point::output, &output } })
            {
                // Each pull should return exactly the 1440 samples of the three blocks since the
                // last pull, at both points.
                const auto count = processor.analyzerTap.pull (point, pulled.data(), (int) pulled.size());
                EXPECT_EQ (count, 3 * blockSize);
                analyzer->addSamples (pulled.data(), count);
                analyzer->update (rate);
            }
        }

        EXPECT_LE (std::abs (loudestBand (input) - nearestBand (frequency)), 1) << frequency;
        EXPECT_LE (std::abs (loudestBand (output) - nearestBand (frequency)), 1) << frequency;
        // -12 dBFS, less at most the Hann window's loss between two bins.
        EXPECT_NEAR (input.levels()[(size_t) loudestBand (input)], -12.04f, 1.5f) << frequency;
    }
}

TEST (Analyzer, TheTapCopiesOnlyWhileReadAndDropsWhatDoesNotFit)
{
    TovrinChannelStripProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    auto noise = signals::noise (1, 512, 5);
    juce::MidiBuffer midi;
    std::vector<float> pulled (AnalyzerTap::capacity);
    auto& tap = processor.analyzerTap;

    processor.processBlock (noise, midi);
    // Until setReading (true) is called, processBlock leaves the tap empty.
    EXPECT_EQ (tap.pull (AnalyzerTap::Point::input, pulled.data(), (int) pulled.size()), 0) << "no reader, no copy";

    tap.setReading (true);
    // Twice the tap's capacity in 512-sample blocks, so the tap overflows.
    for (int block = 0; block < 2 * AnalyzerTap::capacity / 512; ++block)
    {
        // A fresh copy each block keeps noise unprocessed for the comparison below.
        auto copy = noise;
        processor.processBlock (copy, midi);
    }
    const auto kept = tap.pull (AnalyzerTap::Point::input, pulled.data(), (int) pulled.size());
    // What was kept lies strictly between capacity minus one block and the full capacity.
    EXPECT_GT (kept, AnalyzerTap::capacity - 512);
    EXPECT_LT (kept, AnalyzerTap::capacity);
    EXPECT_EQ (std::vector<float> (pulled.begin(), pulled.begin() + 512),
               std::vector<float> (noise.getReadPointer (0), noise.getReadPointer (0) + 512))
        << "the oldest samples are kept, in order, and the newest dropped";

    // A reader that stops and comes back starts afresh.
    tap.setReading (false);
    processor.processBlock (noise, midi);
    tap.setReading (true);
    // The output point is also empty after the restart, so the earlier blocks at both points were
    // discarded.
    EXPECT_EQ (tap.pull (AnalyzerTap::Point::output, pulled.data(), (int) pulled.size()), 0);
}

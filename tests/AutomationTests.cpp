// Fast automation: parameters moved before every block, down to blocks of one sample.
#include "support/ProcessorHelpers.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <random>

using namespace testing_helpers;

namespace
{
/** Largest output level in dBFS while the chosen parameters jump to random values (extremes
    included) before every block of noise; +1000 when an output sample is not finite. */
float peakUnderAutomation (const std::vector<juce::String>& ids, double sampleRate, int blockSize, double seconds)
{
    TovrinChannelStripProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);

    std::vector<juce::RangedAudioParameter*> moving;
    for (const auto& id : ids)
        moving.push_back (&parameter (processor, id));

    std::mt19937 random (5);
    std::uniform_real_distribution<float> position (0.0f, 1.0f);
    juce::MidiBuffer midi;
    float peak = 0.0f;

    for (long block = 0; block < (long) (sampleRate * seconds) / blockSize; ++block)
    {
        for (auto* p : moving)
        {
            const auto v = position (random);
            p->setValueNotifyingHost (v < 0.1f ? 0.0f : v > 0.9f ? 1.0f : v);
        }
        auto buffer = signals::noise (2, blockSize, (unsigned) block);
        processor.processBlock (buffer, midi);

        const auto magnitude = buffer.getMagnitude (0, blockSize);
        if (! std::isfinite (magnitude))
            return 1000.0f;
        peak = std::max (peak, magnitude);
    }
    return juce::Decibels::gainToDecibels (peak, -200.0f);
}

std::vector<juce::String> allParameterIds (const char* except = nullptr)
{
    TovrinChannelStripProcessor processor;
    std::vector<juce::String> ids;
    for (auto* p : processor.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID();
        if (except == nullptr || id != except)
            ids.push_back (id);
    }
    return ids;
}
} // namespace

TEST (Automation, TheEqualiserStaysBoundedWhenItsShapeMovesEverySample)
{
    const std::vector<juce::String> shaping { "ssl_hpfFreq", "ssl_lpfFreq", "ssl_phaseFreq", "ssl_lfGain", "ssl_lfFreq",
                                              "ssl_lfBell", "ssl_lmfGain", "ssl_lmfFreq", "ssl_lmfQ", "ssl_hmfGain",
                                              "ssl_hmfFreq", "ssl_hmfQ", "ssl_hfGain", "ssl_hfFreq", "ssl_hfBell" };

    // Four bands of at most +24 dB at different frequencies, minus half of their boosts:
    // a steady response stays far below 70 dB of gain on full-scale noise.
    EXPECT_LT (peakUnderAutomation (shaping, 48000.0, 1, 3.0), 70.0f);
    EXPECT_LT (peakUnderAutomation (shaping, 96000.0, 32, 3.0), 70.0f);
}

TEST (Automation, SwitchingTheChainOrderEveryBlockKeepsTheOutputBounded)
{
    // Every parameter moves, the order among them: without care, filter state left by one
    // order rings into the modules of the next and the blocks feed each other.
    for (const auto& [rate, blockSize] : { std::pair { 48000.0, 1 }, { 192000.0, 4 }, { 44100.0, 32 } })
        EXPECT_LT (peakUnderAutomation (allParameterIds(), rate, blockSize, 2.0), 120.0f) << rate << " / " << blockSize;
}

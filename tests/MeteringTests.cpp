/*
 * Checks the meter's peak, RMS and correlation of a block against hand-worked buffers, then shows
 * that the peak trusts a buffer's cleared flag while the RMS reads the samples. Levels are floored
 * at -60 dB, and a value of 999 in a case means that level is not checked.
 */
#include "metering/Metering.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <functional>

using namespace signals;

TEST (Metering, MeasuresLevelsAndCorrelationOfABlock)
{
    struct Case
    {
        const char* label;
        std::function<juce::AudioBuffer<float>()> make;
        float peak, rms, correlation;
    };
    // RMS is taken over all channels together. For one sample of 2.0 among 1024, the RMS is 2/32 =
    // 0.0625, or -24.08 dB. For 2.0 in 2 of 14 samples it is sqrt(8/14), about 0.756, or -2.43 dB.
    // The quiet constant of 1e-4 (-80 dB) reads as the floor.
    const Case cases[] = {
        { "silent stereo", [] { return constant (2, 512, 0.0f); }, -60.0f, -60.0f, 0.0f },
        { "mono sine", [] { return sine (1, 4800, 1000.0, 48000.0); }, 0.0f, -3.01f, 1.0f },
        { "full-scale square", [] {
              // Both channels are identical at ±1, so RMS equals peak at 0 dB and correlation is
              // 1.
              auto b = constant (2, 512, 1.0f);
              for (int n = 1; n < 512; n += 2)
                  b.setSample (0, n, -1.0f), b.setSample (1, n, -1.0f);
              return b;
          }, 0.0f, 0.0f, 1.0f },
        { "full-scale sine", [] { return sine (2, 4800, 1000.0, 48000.0); }, 0.0f, -3.01f, 1.0f },
        { "one sample of 2.0", [] { auto b = constant (2, 512, 0.0f); b.setSample (1, 10, 2.0f); return b; },
          6.02f, -24.08f, 0.0f },
        { "odd length, 2.0 in the last sample of both", [] { auto b = constant (2, 7, 0.0f); b.setSample (0, 6, 2.0f); b.setSample (1, 6, 2.0f); return b; },
          6.02f, -2.43f, 1.0f },
        { "inverted right", [] { auto b = noise (2, 512, 3); b.copyFrom (1, 0, b, 0, 0, 512); b.applyGain (1, 0, 512, -1.0f); return b; },
          999.0f, 999.0f, -1.0f },
        { "silent right", [] { auto b = noise (2, 512, 3); b.clear (1, 0, 512); return b; }, 999.0f, 999.0f, 0.0f },
        { "no samples", [] { return juce::AudioBuffer<float> (2, 0); }, -60.0f, -60.0f, 0.0f },
        { "no channels", [] { return juce::AudioBuffer<float> (0, 64); }, -60.0f, -60.0f, 1.0f },
        { "quiet", [] { return constant (1, 64, 1.0e-4f); }, -60.0f, -60.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        const auto buffer = c.make();
        // For the noise cases the levels depend on the generator, so only their correlation is
        // checked.
        if (c.peak != 999.0f)
            EXPECT_NEAR (metering::peakDb (buffer), c.peak, 0.01f) << c.label;
        if (c.rms != 999.0f)
            EXPECT_NEAR (metering::rmsDb (buffer), c.rms, 0.01f) << c.label;
        EXPECT_NEAR (metering::correlation (buffer), c.correlation, 1.0e-6f) << c.label;
    }
}

TEST (Metering, ABufferFlaggedAsClearedShowsNoPeakButItsRms)
{
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    ASSERT_TRUE (buffer.hasBeenCleared());

    // Samples written behind the flag's back: the peak trusts the flag, the RMS reads them.
    const_cast<float*> (buffer.getReadPointer (0))[3] = 1.0f;
    ASSERT_TRUE (buffer.hasBeenCleared());

    EXPECT_EQ (metering::peakDb (buffer), -60.0f);
    // One sample of 1.0 among 2 × 64 = 128 gives an RMS of sqrt(1/128), about -21.07 dB.
    EXPECT_NEAR (metering::rmsDb (buffer), 20.0f * std::log10 (std::sqrt (1.0f / 128.0f)), 1.0e-4f);
}

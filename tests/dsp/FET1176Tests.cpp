#include "dsp/FET1176.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

using namespace signals;

namespace
{
constexpr double fs = 48000.0;

/** Prepared, active, with both trims settled at 0 dB and the envelopes at rest on silence. */
void settle (FET1176& fet, int channels = 1)
{
    fet.prepare (spec (fs, channels));
    fet.updateGains();
    auto silence = constant (channels, 3 * (int) fs, 0.0f);
    processInBlocks (fet, silence, 512);
}

/** One sample at a time, returning the published reduction after each. */
std::vector<float> reductionPerSample (FET1176& fet, float value, int count)
{
    std::vector<float> reductions;
    for (int n = 0; n < count; ++n)
    {
        auto buffer = constant (1, 1, value);
        processInBlocks (fet, buffer, 1);
        reductions.push_back (fet.gainReductionDb.load());
    }
    return reductions;
}

/** The static curve: reduction, saturator and clean share, for a steady level. */
double staticOutput (double x)
{
    const auto levelDb = 20.0 * std::log10 (std::abs (x));
    const auto reduction = std::max (0.0, 0.75 * (levelDb + 18.0));
    const auto y = x * std::pow (10.0, -reduction / 20.0);
    const auto drive = 1.0 + std::min (0.05 * reduction, 1.5);
    const auto saturated = std::tanh (drive * y) / std::tanh (drive);
    return 0.85 * saturated + 0.15 * y;
}
} // namespace

TEST (FET1176, SteadyLevelsFollowTheStaticCurve)
{
    struct Case
    {
        float level, expectedReductionDb;
    };
    const Case cases[] = { { 0.01f, 0.0f }, { 0.125f, 0.0f }, { 0.5012f, 9.0f }, { 1.0f, 13.5f }, { 20.0f, 33.015f } };

    for (const auto& c : cases)
    {
        FET1176 fet;
        settle (fet);
        auto buffer = constant (1, 24000, c.level);
        processInBlocks (fet, buffer, 512);

        EXPECT_NEAR (fet.gainReductionDb.load(), c.expectedReductionDb, 0.01f) << c.level;
        EXPECT_NEAR (buffer.getSample (0, 23999), staticOutput (c.level), 2.0e-5 * std::max (1.0, staticOutput (c.level)))
            << c.level;
    }
}

TEST (FET1176, SmallSignalsGainAboutTwoDecibelsFromTheSaturator)
{
    FET1176 fet;
    settle (fet);
    auto buffer = constant (1, 4800, 1.0e-3f);
    processInBlocks (fet, buffer, 480);

    const auto factor = buffer.getSample (0, 4799) / 1.0e-3f;
    EXPECT_NEAR (factor, 0.85 / std::tanh (1.0) + 0.15, 1.0e-4);
    EXPECT_NEAR (factor, 1.266, 1.0e-3);
    EXPECT_NEAR (2.5 * 0.85 / std::tanh (2.5) + 0.15, 2.304, 1.0e-3) << "drive at the cap, for reference";
}

TEST (FET1176, AttacksWithHalfAMillisecondTimeConstant)
{
    FET1176 fet;
    settle (fet);

    const auto a = std::exp (-1.0 / (fs * 0.0005));
    const auto reductions = reductionPerSample (fet, 1.0f, 200);
    for (const int n : { 24, 48, 96, 199 })
    {
        const auto envelope = -100.0 * std::pow (a, n + 1);
        EXPECT_NEAR (reductions[(size_t) n], std::max (0.0, 0.75 * (envelope + 18.0)), 0.02) << n;
    }
}

TEST (FET1176, ReleasesSlowlyButNeverMoreThanSixDecibelsAboveTheFastEnvelope)
{
    FET1176 fet;
    settle (fet);
    auto loud = constant (1, 24000, 1.0f);
    processInBlocks (fet, loud, 512);
    ASSERT_NEAR (fet.gainReductionDb.load(), 13.5f, 0.01f);

    const auto r1 = std::exp (-1.0 / (fs * 0.077));
    const auto r2 = std::exp (-1.0 / (fs * 0.22));
    const auto reductions = reductionPerSample (fet, 0.0f, 1500);

    for (const int n : { 10, 100, 300, 600, 900 })
    {
        const auto slow = -100.0 + 100.0 * std::pow (r2, n + 1);
        const auto fast = -100.0 + 100.0 * std::pow (r1, n + 1);
        const auto envelope = std::min (slow, fast + 6.0);
        EXPECT_NEAR (reductions[(size_t) n], std::max (0.0, 0.75 * (envelope + 18.0)), 0.02) << n;
    }
    EXPECT_EQ (reductions.back(), 0.0f);
}

TEST (FET1176, FirstSilentBlockAfterPreparePublishesAboutThirteenAndAHalfDecibels)
{
    FET1176 fet;
    settle (fet);
    fet.prepare (spec (fs, 2));

    auto silence = constant (2, 512, 0.0f);
    processInBlocks (fet, silence, 512);
    EXPECT_NEAR (fet.gainReductionDb.load(), 13.5f, 0.01f);

    processInBlocks (fet, silence, 512);
    const auto second = fet.gainReductionDb.load();
    EXPECT_LT (second, 13.5f);
    processInBlocks (fet, silence, 512);
    EXPECT_LT (fet.gainReductionDb.load(), second);
}

TEST (FET1176, BypassLeavesTheBlockAndStateUntouched)
{
    FET1176 fet;
    settle (fet, 2);
    fet.gainReductionDb = 4.0f;
    fet.bypass = true;

    const auto input = noise (2, 1024, 9, 4.0f);
    auto output = input;
    processInBlocks (fet, output, 256);
    EXPECT_TRUE (identical (input, output));
    EXPECT_EQ (fet.gainReductionDb.load(), 4.0f) << "the chain, not the module, publishes 0 while bypassed";
}

TEST (FET1176, MonoBlocksUseTheFirstEnvelopeOnly)
{
    FET1176 fet;
    settle (fet, 2);
    const auto restingSecond = fet.envelopeDb[1];

    auto mono = constant (1, 4800, 1.0f);
    processInBlocks (fet, mono, 480);
    EXPECT_GT (fet.envelopeDb[0], -1.0f);
    EXPECT_EQ (fet.envelopeDb[1], restingSecond);
}

TEST (FET1176, EmptyBlockPublishesZero)
{
    FET1176 fet;
    settle (fet);
    auto loud = constant (1, 512, 1.0f);
    processInBlocks (fet, loud, 512);
    ASSERT_GT (fet.gainReductionDb.load(), 0.0f);

    processEmptyBlock (fet);
    EXPECT_EQ (fet.gainReductionDb.load(), 0.0f);
}

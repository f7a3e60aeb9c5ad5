/*
 * Steps each meter's ballistics one tick at a time by calling timerCallback directly after
 * stopping its timer. The tests check attack, release, clamping, peak hold, and decay to the floor
 * once a getter is cleared, each against worked numbers. The last two tests render snapshots to
 * check the hold line's colour and the bar's width.
 */
#include "editor/Meters.h"

#include <gtest/gtest.h>

TEST (Meters, LevelMeterRisesQuicklyFallsSlowlyAndClamps)
{
    float value = 10.0f;
    LevelMeter meter ([&value] { return value; }, 0.0f, 24.0f, true, juce::Colours::orange, true, 15);
    // Stopping the timer leaves explicit timerCallback calls as the only source of ticks.
    meter.stopTimer();

    meter.timerCallback();
    // The first tick rises 0.55 of the way from 0 towards 10, giving 5.5.
    EXPECT_FLOAT_EQ (meter.displayedDb, 5.5f);
    value = 0.0f;
    meter.timerCallback();
    // Falling is slower, 0.15 of the gap per tick: 5.5 → 4.675.
    EXPECT_FLOAT_EQ (meter.displayedDb, 5.5f - 5.5f * 0.15f);
    value = 100.0f;
    const auto before = meter.displayedDb;
    meter.timerCallback();
    // 100 is above the 0 to 24 range, so the meter heads towards 24.
    EXPECT_FLOAT_EQ (meter.displayedDb, before + (24.0f - before) * 0.55f);

    // With no getter the meter falls towards the bottom of its range, 0.
    meter.valueGetter = nullptr;
    for (int i = 0; i < 200; ++i)
        meter.timerCallback();
    EXPECT_NEAR (meter.displayedDb, 0.0f, 1.0e-4f);
}

TEST (Meters, CorrelationMeterSmoothsTowardsTheClampedValue)
{
    float value = 3.0f;
    CorrelationMeter meter ([&value] { return value; });
    meter.stopTimer();

    meter.timerCallback();
    // 3 is clamped to 1, and a 0.25 step from 0 gives 0.25.
    EXPECT_FLOAT_EQ (meter.displayedValue, 0.25f);
    value = -1.0f;
    meter.timerCallback();
    EXPECT_FLOAT_EQ (meter.displayedValue, 0.25f + (-1.0f - 0.25f) * 0.25f);

    meter.valueGetter = nullptr;
    for (int i = 0; i < 200; ++i)
        meter.timerCallback();
    // With no getter the value settles at 0.
    EXPECT_NEAR (meter.displayedValue, 0.0f, 1.0e-4f);
}

TEST (Meters, PeakRmsMeterHoldsAPeakThenLetsItFall)
{
    float peak = -3.0f, rms = 20.0f;
    PeakRmsMeter meter ([&peak] { return peak; }, [&rms] { return rms; }, -70.0f, 6.0f, 30);
    meter.stopTimer();

    meter.timerCallback();
    // The peak rises 0.7 of the gap from the −70 floor, giving −70 + 67 × 0.7 = −23.1. The RMS
    // rises 0.4 of the gap towards +6, giving −39.6.
    EXPECT_FLOAT_EQ (meter.peakDb, -70.0f + 67.0f * 0.7f);
    EXPECT_FLOAT_EQ (meter.rmsDb, -70.0f + 76.0f * 0.4f) << "+20 dB is clamped to +6";
    EXPECT_EQ (meter.holdDb, -3.0f);
    // The hold lasts 45 ticks before it starts to fall.
    EXPECT_EQ (meter.holdCounter, 45);

    peak = -70.0f;
    for (int tick = 0; tick < 45; ++tick)
    {
        meter.timerCallback();
        EXPECT_EQ (meter.holdDb, -3.0f) << tick;
    }
    EXPECT_EQ (meter.holdCounter, 0);

    meter.timerCallback();
    // Once the counter reaches 0, the hold falls 0.5 dB per tick.
    EXPECT_FLOAT_EQ (meter.holdDb, -3.5f);
    for (int tick = 0; tick < 200; ++tick)
        meter.timerCallback();
    // The hold stops exactly at the floor rather than below it.
    EXPECT_EQ (meter.holdDb, -70.0f);

    const auto peakBefore = meter.peakDb;
    peak = 0.0f;
    meter.timerCallback();
    EXPECT_FLOAT_EQ (meter.peakDb, peakBefore + (0.0f - peakBefore) * 0.7f);
    // A new peak above the held level replaces it at once.
    EXPECT_EQ (meter.holdDb, 0.0f);

    meter.peakGetter = nullptr;
    meter.rmsGetter = nullptr;
    for (int tick = 0; tick < 400; ++tick)
        meter.timerCallback();
    EXPECT_NEAR (meter.peakDb, -70.0f, 1.0e-3f);
    EXPECT_NEAR (meter.rmsDb, -70.0f, 1.0e-3f);
}

TEST (Meters, HoldLineIsLightBelowZeroAndRedFromZero)
{
    for (const auto& [level, colour] : { std::pair { -3.0f, juce::Colour (0xFFF0F0F0) }, { 0.0f, juce::Colour (0xFFFF5A50) },
                                         { 4.0f, juce::Colour (0xFFFF5A50) } })
    {
        PeakRmsMeter meter (nullptr, nullptr, -70.0f, 6.0f, 30);
        meter.stopTimer();
        meter.holdDb = level;
        meter.setSize (48, 190);

        const auto image = meter.createComponentSnapshot (meter.getLocalBounds());
        const auto c = juce::jlimit (0.0f, 1.0f, (level + 70.0f) / 76.0f);
        // The scale is cubic: c is the level's place in the −70 to +6 span, and the line's top is
        // 188 − 186c³ − 1. At 0 dB, c = 70/76.
        const auto lineTop = 188.0f - 186.0f * c * c * c - 1.0f;
        const auto y = (int) std::floor (lineTop) + 1; // a pixel row the 2 px line covers fully
        EXPECT_EQ (image.getPixelAt (15, y), colour) << level;
    }
}

TEST (Meters, MetersWithoutRoomForAScaleUseTheirWholeWidth)
{
    LevelMeter meter (nullptr, 0.0f, 24.0f, true, juce::Colour (0xFFE0A13A), false, 15);
    meter.stopTimer();
    meter.displayedDb = 24.0f;
    meter.setSize (15, 100);

    const auto image = meter.createComponentSnapshot (meter.getLocalBounds());
    // With no room kept for a scale, the bar fills the meter's whole width, so x = 12 of 15 is
    // still bar.
    EXPECT_EQ (image.getPixelAt (12, 50), juce::Colour (0xFFE0A13A)) << "the bar reaches across the whole width";
}

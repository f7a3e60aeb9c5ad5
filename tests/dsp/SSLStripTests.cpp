#include "dsp/SSLStrip.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <functional>

using namespace signals;
using cd = std::complex<double>;

namespace
{
constexpr double fs = 48000.0;

/** A strip with every stage off and both trims settled at 0 dB. */
SSLStrip quietStrip (double sampleRate = fs, int channels = 1)
{
    SSLStrip strip;
    strip.phaseRotateOn = false;
    strip.prepare (spec (sampleRate, channels));
    strip.updateGains();
    auto settle = constant (channels, (int) sampleRate / 10, 0.0f);
    processInBlocks (strip, settle, 512);
    return strip;
}

// Analogue prototypes, normalised to the stage's frequency. The bilinear transform with
// pre-warping at that frequency maps a digital frequency f to tan(pi f/fs) / tan(pi f0/fs).
cd highPass (cd s) { return s * s / (s * s + std::sqrt (2.0) * s + 1.0); }
cd lowPass (cd s) { return 1.0 / (s * s + std::sqrt (2.0) * s + 1.0); }
cd allPass (cd s) { return (s * s - std::sqrt (2.0) * s + 1.0) / (s * s + std::sqrt (2.0) * s + 1.0); }

std::function<cd (cd)> peak (double gainDb, double q)
{
    const auto a = std::pow (10.0, gainDb / 40.0);
    return [=] (cd s) { return (s * s + s * (a / q) + 1.0) / (s * s + s / (a * q) + 1.0); };
}

std::function<cd (cd)> lowShelf (double gainDb, double q)
{
    const auto a = std::pow (10.0, gainDb / 40.0);
    return [=] (cd s) { return a * (s * s + (std::sqrt (a) / q) * s + a) / (a * s * s + (std::sqrt (a) / q) * s + 1.0); };
}

std::function<cd (cd)> highShelf (double gainDb, double q)
{
    const auto a = std::pow (10.0, gainDb / 40.0);
    return [=] (cd s) { return a * (a * s * s + (std::sqrt (a) / q) * s + 1.0) / (s * s + (std::sqrt (a) / q) * s + a); };
}

cd measure (SSLStrip& strip, double frequency, double sampleRate)
{
    const int length = (int) sampleRate;
    auto buffer = sine (1, length, frequency, sampleRate);
    processInBlocks (strip, buffer, 512);
    return fitSine (buffer.getReadPointer (0), length / 2, length / 2, frequency, sampleRate);
}

struct StageCase
{
    const char* label;
    double sampleRate;
    std::function<void (SSLStrip&)> configure;
    std::function<cd (cd)> prototype;
    double stageFrequency;
    std::vector<double> testFrequencies;
};
} // namespace

TEST (SSLStrip, EachStageMatchesItsAnalyticResponse)
{
    const StageCase cases[] = {
        { "high-pass 100 Hz", fs, [] (SSLStrip& s) { s.hpfOn = true; s.hpfFreq = 100.0f; }, highPass, 100.0, { 25, 50, 100, 200, 1000 } },
        { "low-pass 5 kHz", fs, [] (SSLStrip& s) { s.lpfOn = true; s.lpfFreq = 5000.0f; }, lowPass, 5000.0, { 1000, 5000, 10000, 15000 } },
        { "low-pass 20 kHz at 96 kHz", 96000.0, [] (SSLStrip& s) { s.lpfOn = true; s.lpfFreq = 20000.0f; }, lowPass, 20000.0, { 5000, 20000, 40000 } },
        { "phase rotation 500 Hz", fs, [] (SSLStrip& s) { s.phaseRotateOn = true; s.phaseFreq = 500.0f; }, allPass, 500.0, { 100, 500, 2000 } },
        { "LMF bell +12 dB Q 2", fs, [] (SSLStrip& s) { s.lmfGain = 12.0f; s.lmfFreq = 1000.0f; s.lmfQ = 2.0f; }, peak (12, 2), 1000.0, { 250, 700, 1000, 1400, 4000 } },
        { "HMF bell -9 dB Q 0.5", fs, [] (SSLStrip& s) { s.hmfGain = -9.0f; s.hmfFreq = 3000.0f; s.hmfQ = 0.5f; }, peak (-9, 0.5), 3000.0, { 500, 3000, 9000 } },
        { "LF shelf +6 dB", fs, [] (SSLStrip& s) { s.lfGain = 6.0f; s.lfFreq = 200.0f; }, lowShelf (6, 0.7), 200.0, { 20, 100, 200, 400, 2000 } },
        { "LF bell -8 dB", fs, [] (SSLStrip& s) { s.lfGain = -8.0f; s.lfFreq = 200.0f; s.lfBell = true; }, peak (-8, 0.7), 200.0, { 50, 200, 800 } },
        { "HF shelf +10 dB", fs, [] (SSLStrip& s) { s.hfGain = 10.0f; s.hfFreq = 8000.0f; }, highShelf (10, 0.7), 8000.0, { 1000, 4000, 8000, 16000 } },
        { "HF bell +5 dB", fs, [] (SSLStrip& s) { s.hfGain = 5.0f; s.hfFreq = 10000.0f; s.hfBell = true; }, peak (5, 0.7), 10000.0, { 2500, 10000, 20000 } },
    };

    for (const auto& c : cases)
    {
        auto strip = quietStrip (c.sampleRate);
        c.configure (strip);
        strip.updateFilters();

        const auto warp = std::tan (juce::MathConstants<double>::pi * c.stageFrequency / c.sampleRate);
        for (const auto f : c.testFrequencies)
        {
            const auto omega = std::tan (juce::MathConstants<double>::pi * f / c.sampleRate) / warp;
            const auto expected = c.prototype (cd (0.0, omega));
            const auto measured = measure (strip, f, c.sampleRate);

            EXPECT_NEAR (toDb (std::abs (measured)), toDb (std::abs (expected)), 0.02) << c.label << " at " << f << " Hz";
            EXPECT_NEAR (std::remainder (std::arg (measured) - std::arg (expected), juce::MathConstants<double>::twoPi), 0.0, 0.003)
                << c.label << " phase at " << f << " Hz";
        }
    }
}

TEST (SSLStrip, BellsPeakAtTheirGainAndShelvesPassHalfOfItAtTheirFrequency)
{
    for (const auto gain : { -24.0f, -6.0f, 3.0f, 24.0f })
    {
        auto bell = quietStrip();
        bell.lmfGain = gain;
        bell.lmfFreq = 1500.0f;
        bell.updateFilters();
        EXPECT_NEAR (toDb (std::abs (measure (bell, 1500.0, fs))), gain, 0.02) << gain;

        auto shelf = quietStrip();
        shelf.hfGain = gain;
        shelf.hfFreq = 6000.0f;
        shelf.updateFilters();
        EXPECT_NEAR (toDb (std::abs (measure (shelf, 6000.0, fs))), gain / 2.0, 0.02) << gain;
    }
}

TEST (SSLStrip, SettingsOutsideTheirLimitsActAsTheLimit)
{
    struct Case
    {
        const char* label;
        std::function<void (SSLStrip&, bool)> set; // bool: beyond the limit, or at it
    };
    const Case cases[] = {
        { "hpf 10 Hz as 16", [] (SSLStrip& s, bool beyond) { s.hpfOn = true; s.hpfFreq = beyond ? 10.0f : 16.0f; } },
        { "lpf 30 kHz as 22 kHz", [] (SSLStrip& s, bool beyond) { s.lpfOn = true; s.lpfFreq = beyond ? 30000.0f : 22000.0f; } },
        { "phase 5 Hz as 20", [] (SSLStrip& s, bool beyond) { s.phaseRotateOn = true; s.phaseFreq = beyond ? 5.0f : 20.0f; } },
        { "lmfQ 0.1 as 0.3", [] (SSLStrip& s, bool beyond) { s.lmfGain = 6.0f; s.lmfQ = beyond ? 0.1f : 0.3f; } },
        { "hmfQ 8 as 5", [] (SSLStrip& s, bool beyond) { s.hmfGain = 6.0f; s.hmfQ = beyond ? 8.0f : 5.0f; } },
        { "lf 10 Hz as 30", [] (SSLStrip& s, bool beyond) { s.lfGain = 6.0f; s.lfFreq = beyond ? 10.0f : 30.0f; } },
        { "hf 20 kHz as 16 kHz", [] (SSLStrip& s, bool beyond) { s.hfGain = 6.0f; s.hfFreq = beyond ? 20000.0f : 16000.0f; } },
        { "lmf 100 Hz as 200", [] (SSLStrip& s, bool beyond) { s.lmfGain = 6.0f; s.lmfFreq = beyond ? 100.0f : 200.0f; } },
        { "hmf 9 kHz as 7 kHz", [] (SSLStrip& s, bool beyond) { s.hmfGain = 6.0f; s.hmfFreq = beyond ? 9000.0f : 7000.0f; } },
    };

    for (const auto& c : cases)
    {
        auto outputFor = [&] (bool beyond)
        {
            auto strip = quietStrip();
            c.set (strip, beyond);
            strip.updateFilters();
            auto buffer = noise (1, 4096, 7);
            processInBlocks (strip, buffer, 256);
            return buffer;
        };
        EXPECT_TRUE (identical (outputFor (true), outputFor (false))) << c.label;
    }
}

TEST (SSLStrip, BandsAtExactlyZeroDecibelsAreSkipped)
{
    auto strip = quietStrip (fs, 2);
    strip.lfFreq = 40.0f;
    strip.lfBell = true;
    strip.lmfQ = 5.0f;
    strip.hmfFreq = 7000.0f;
    strip.hfFreq = 1500.0f;
    strip.updateFilters();

    const auto input = noise (2, 2048, 3);
    auto output = input;
    processInBlocks (strip, output, 512);
    EXPECT_TRUE (identical (input, output));
}

TEST (SSLStrip, PolarityInversionNegatesEverySampleExactly)
{
    auto strip = quietStrip (fs, 2);
    strip.phaseInvert = true;

    const auto input = noise (2, 1024, 11);
    auto output = input;
    processInBlocks (strip, output, 1024);

    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < input.getNumSamples(); ++n)
            ASSERT_EQ (output.getSample (ch, n), -input.getSample (ch, n));
}

TEST (SSLStrip, AutoGainHalvesAndSubtractsOnlyTheBoosts)
{
    struct Case
    {
        float lf, lmf, hmf, hf;
        bool autoGain, eqOn;
        float expectedDb;
    };
    const Case cases[] = {
        { 6, -3, 0, 4, true, true, -5.0f },   { 6, -3, 4, 2, true, true, -6.0f },
        { -6, -3, -1, 0, true, true, 0.0f },  { 6, -3, 4, 2, false, true, 0.0f },
        { 6, -3, 4, 2, true, false, -6.0f },  { 24, 24, 24, 24, true, false, -48.0f },
    };

    for (const auto& c : cases)
    {
        auto strip = quietStrip();
        strip.lfGain = c.lf;
        strip.lmfGain = c.lmf;
        strip.hmfGain = c.hmf;
        strip.hfGain = c.hf;
        strip.eqAutoGain = c.autoGain;
        strip.eqOn = c.eqOn;
        strip.outputGain = 3.0f;
        strip.updateGains();
        EXPECT_FLOAT_EQ (strip.outputGainStage.getGainLinear(), juce::Decibels::decibelsToGain (3.0f + c.expectedDb));

        if (! c.eqOn)
        {
            // No band runs, so a settled DC level shows the compensated trim alone.
            auto buffer = constant (1, 4800, 0.5f);
            processInBlocks (strip, buffer, 480);
            EXPECT_NEAR (buffer.getSample (0, 4799), 0.5f * juce::Decibels::decibelsToGain (3.0f + c.expectedDb), 1.0e-6f);
        }
    }
}

TEST (SSLStrip, TrimsRampFromSilenceOverTwentyMillisecondsAfterTheFirstPrepare)
{
    SSLStrip strip;
    strip.phaseRotateOn = false;
    strip.prepare (spec (fs, 1));
    strip.updateGains();

    auto buffer = constant (1, 2000, 1.0f);
    processInBlocks (strip, buffer, 64);

    // Input and output trims both ramp linearly from 0 to 1 over 20 ms (960 samples), so the
    // output follows the square.
    EXPECT_LT (buffer.getSample (0, 0), 1.0e-5f);
    EXPECT_NEAR (buffer.getSample (0, 479), 0.25f, 2.0e-3f);
    EXPECT_LT (buffer.getSample (0, 955), 1.0f);
    EXPECT_EQ (buffer.getSample (0, 960), 1.0f);
    EXPECT_EQ (buffer.getSample (0, 1999), 1.0f);

    // A later prepare keeps the trims at their targets: no second fade.
    strip.prepare (spec (fs, 1));
    auto after = constant (1, 64, 1.0f);
    processInBlocks (strip, after, 64);
    EXPECT_EQ (after.getSample (0, 0), 1.0f);
}

TEST (SSLStrip, CoefficientUpdatesKeepTheFilterState)
{
    // Rewriting identical coefficients mid-stream must not disturb the output.
    auto continuous = quietStrip();
    auto updated = quietStrip();
    for (auto* s : { &continuous, &updated })
    {
        s->hpfOn = s->lpfOn = s->phaseRotateOn = true;
        s->lfGain = s->lmfGain = s->hmfGain = s->hfGain = 4.0f;
        s->updateFilters();
    }

    EXPECT_TRUE (updateKeepsState (continuous, updated, [] (SSLStrip& s) { s.updateFilters(); }));
}

TEST (SSLStrip, ABlockWithMoreChannelsThanPreparedFiltersOnlyThePreparedOnes)
{
    auto strip = quietStrip (fs, 1);
    strip.hpfOn = true;
    strip.hpfFreq = 300.0f;
    strip.updateFilters();

    const auto input = constant (2, 512, 0.25f);
    auto output = input;
    processInBlocks (strip, output, 512);
    EXPECT_LT (std::abs (output.getSample (0, 511)), 0.25f);
    EXPECT_EQ (output.getSample (1, 511), 0.25f);
}

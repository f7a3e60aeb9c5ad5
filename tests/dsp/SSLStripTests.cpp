/*
 * Tests for SSLStrip, a channel strip of high- and low-pass filters, a phase rotator, four EQ
 * bands, polarity and trims, and for the state-variable filter it runs on. Most tests start from
 * quietStrip, change settings, call updateFilters or updateGains, and read a complex gain from
 * measure. Standard designs are checked against analogue prototypes through the pre-warped
 * bilinear map; highQuality designs are checked at the plain analogue frequency. Further tests
 * cover clamping, skipped flat bands, exact polarity, auto gain, trim ramps and stability under
 * moving settings.
 */
#include "dsp/SSLStrip.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace signals;
using cd = std::complex<double>;

namespace
{
constexpr double fs = 48000.0;

/** A strip with every stage off and both trims settled at 0 dB. */
SSLStrip quietStrip (double sampleRate = fs, int channels = 1)
{
    // Phase rotation is switched off, so once the trims settle no stage alters the signal.
    SSLStrip strip;
    strip.phaseRotateOn = false;
    strip.prepare (spec (sampleRate, channels));
    strip.updateGains();
    // A tenth of a second of silence, 4800 samples at 48 kHz, passes the 960-sample trim ramp, so
    // later output starts at unity gain.
    auto settle = constant (channels, (int) sampleRate / 10, 0.0f);
    processInBlocks (strip, settle, 512);
    return strip;
}

// Analogue prototypes, normalised to the stage's frequency. The bilinear transform with
// pre-warping at that frequency maps a digital frequency f to tan(pi f/fs) / tan(pi f0/fs).
cd highPass (cd s) { return s * s / (s * s + std::sqrt (2.0) * s + 1.0); }
// A second-order Butterworth section with damping √2. At s = j, the stage frequency, it gives
// 1/(j√2), 3 dB down.
cd lowPass (cd s) { return 1.0 / (s * s + std::sqrt (2.0) * s + 1.0); }
// The same poles with mirrored zeros give unit magnitude everywhere, and at s = j the value is -1,
// a half turn.
cd allPass (cd s) { return (s * s - std::sqrt (2.0) * s + 1.0) / (s * s + std::sqrt (2.0) * s + 1.0); }

std::function<cd (cd)> peak (double gainDb, double q)
{
    // a is the square root of the linear gain: 12 dB gives 10^(12/40) ≈ 1.995.
    const auto a = std::pow (10.0, gainDb / 40.0);
    // At s = j the response is (j a/q)/(j/(a q)) = a², the full gain at the centre.
    return [=] (cd s) { return (s * s + s * (a / q) + 1.0) / (s * s + s / (a * q) + 1.0); };
}

std::function<cd (cd)> lowShelf (double gainDb, double q)
{
    const auto a = std::pow (10.0, gainDb / 40.0);
    // At s = 0 this gives a², the full gain, and towards high s it tends to 1. At s = j its
    // magnitude is a, half the gain in dB.
    return [=] (cd s) { return a * (s * s + (std::sqrt (a) / q) * s + a) / (a * s * s + (std::sqrt (a) / q) * s + 1.0); };
}

std::function<cd (cd)> highShelf (double gainDb, double q)
{
    const auto a = std::pow (10.0, gainDb / 40.0);
    // This mirrors the low shelf: 1 at s = 0, a² towards high s, and magnitude a at s = j.
    return [=] (cd s) { return a * (a * s * s + (std::sqrt (a) / q) * s + 1.0) / (s * s + (std::sqrt (a) / q) * s + a); };
}

cd measure (SSLStrip& strip, double frequency, double sampleRate)
{
    // One second of sine at the given rate. Only the second half is fitted, after the filter
    // transient.
    const int length = (int) sampleRate;
    auto buffer = sine (1, length, frequency, sampleRate);
    processInBlocks (strip, buffer, 512);
    // The amplitude and phase of the output tone come back as a complex gain. The strip keeps its
    // state between calls, so the unfitted first half also absorbs what the previous tone left.
    return fitSine (buffer.getReadPointer (0), length / 2, length / 2, frequency, sampleRate);
}

// One stage's settings, its prototype, the frequency the prototype is normalised to, and the tones
// to test it at.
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
        // New settings take effect through updateFilters, which every test here calls after
        // changing them.
        strip.updateFilters();

        // tan(π f0 / fs) is the pre-warp. For f0 = 100 Hz at 48 kHz it is about 0.006545.
        const auto warp = std::tan (juce::MathConstants<double>::pi * c.stageFrequency / c.sampleRate);
        for (const auto f : c.testFrequencies)
        {
            // A tone at the stage frequency maps to omega = 1. A 200 Hz tone against a 100 Hz
            // stage gives about 2.0.
            const auto omega = std::tan (juce::MathConstants<double>::pi * f / c.sampleRate) / warp;
            const auto expected = c.prototype (cd (0.0, omega));
            const auto measured = measure (strip, f, c.sampleRate);

            EXPECT_NEAR (toDb (std::abs (measured)), toDb (std::abs (expected)), 0.02) << c.label << " at " << f << " Hz";
            // remainder folds the phase difference into [-π, π], so a wrap by 2π does not count as
            // an error.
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
        // The bell at its centre must show the full gain. The shelf at its own frequency must show
        // half, as the prototypes predict.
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
        // The outputs must be bit-identical, so the out-of-range value acts exactly as the limit,
        // not merely near it.
        EXPECT_TRUE (identical (outputFor (true), outputFor (false))) << c.label;
    }
}

TEST (SSLStrip, BandsAtExactlyZeroDecibelsAreSkipped)
{
    // Frequencies, Q and bell mode change while every band stays at 0 dB.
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
    // The output equals the input bit for bit, so no band filter touched the signal.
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
    // The expected compensation is minus half the sum of the positive band gains. 6 and 4 give -5;
    // 6, 4 and 2 give -6; four 24s give -48. Cuts are ignored, auto gain off gives 0, and it still
    // applies with eqOn off.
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
        // The output trim is +3 dB, so the expected trim is 3 dB plus the compensation.
        strip.outputGain = 3.0f;
        strip.updateGains();
        EXPECT_FLOAT_EQ (strip.outputGainStage.getGainLinear(), juce::Decibels::decibelsToGain (3.0f + c.expectedDb));

        if (! c.eqOn)
        {
            // No band runs, so a settled DC level shows the compensated trim alone.
            auto buffer = constant (1, 4800, 0.5f);
            processInBlocks (strip, buffer, 480);
            // 4800 samples is past the 960-sample ramp, so the last sample shows the settled trim.
            // For the -6 dB case that is 0.5 × 10^(-3/20) ≈ 0.354.
            EXPECT_NEAR (buffer.getSample (0, 4799), 0.5f * juce::Decibels::decibelsToGain (3.0f + c.expectedDb), 1.0e-6f);
        }
    }
}

TEST (SSLStrip, TrimsRampFromSilenceOverTwentyMillisecondsAfterTheFirstPrepare)
{
    // A fresh strip rather than quietStrip, so the first-prepare ramp is visible.
    SSLStrip strip;
    strip.phaseRotateOn = false;
    strip.prepare (spec (fs, 1));
    strip.updateGains();

    auto buffer = constant (1, 2000, 1.0f);
    processInBlocks (strip, buffer, 64);

    // Input and output trims both ramp linearly from 0 to 1 over 20 ms (960 samples), so the
    // output follows the square.
    EXPECT_LT (buffer.getSample (0, 0), 1.0e-5f);
    // At n = 479 each trim has taken 480 of 960 steps and stands at 0.5, and the product is 0.25.
    EXPECT_NEAR (buffer.getSample (0, 479), 0.25f, 2.0e-3f);
    EXPECT_LT (buffer.getSample (0, 955), 1.0f);
    // From sample 960 on, both ramps have ended and the output is exactly 1.
    EXPECT_EQ (buffer.getSample (0, 960), 1.0f);
    EXPECT_EQ (buffer.getSample (0, 1999), 1.0f);

    // A later prepare keeps the trims at their targets: no second fade.
    strip.prepare (spec (fs, 1));
    auto after = constant (1, 64, 1.0f);
    processInBlocks (strip, after, 64);
    // The first sample after the second prepare is already exactly 1.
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

    // Both strips hold the same settings. Only the one passed second has updateFilters applied
    // again through the lambda.
    EXPECT_TRUE (updateKeepsState (continuous, updated, [] (SSLStrip& s) { s.updateFilters(); }));
}

TEST (SSLStrip, ABlockWithMoreChannelsThanPreparedFiltersOnlyThePreparedOnes)
{
    // Prepared for one channel only.
    auto strip = quietStrip (fs, 1);
    strip.hpfOn = true;
    strip.hpfFreq = 300.0f;
    strip.updateFilters();

    const auto input = constant (2, 512, 0.25f);
    auto output = input;
    processInBlocks (strip, output, 512);
    // On channel 0 the 300 Hz high-pass has pulled the DC below its input level within 512
    // samples. Channel 1 lies beyond the prepared channels and passes unchanged.
    EXPECT_LT (std::abs (output.getSample (0, 511)), 0.25f);
    EXPECT_EQ (output.getSample (1, 511), 0.25f);
}

namespace
{
struct AnalogCase
{
    const char* label;
    std::function<void (SSLStrip&)> configure;
    std::function<cd (cd)> prototype;
    double stageFrequency;
    bool standardMissesAt44k; // the bilinear design misses the prototype by over 0.5 dB at 44.1 kHz
};

// Each case sits at the top or bottom of a stage's range. The flag marks where the bilinear design
// at 44.1 kHz is expected to miss.
const AnalogCase topOfTheRanges[] = {
    { "HF bell +12 dB at 16 kHz", [] (SSLStrip& s) { s.hfGain = 12.0f; s.hfFreq = 16000.0f; s.hfBell = true; }, peak (12, 0.7), 16000.0, true },
    { "HF bell -24 dB at 16 kHz", [] (SSLStrip& s) { s.hfGain = -24.0f; s.hfFreq = 16000.0f; s.hfBell = true; }, peak (-24, 0.7), 16000.0, true },
    { "HF shelf +24 dB at 16 kHz", [] (SSLStrip& s) { s.hfGain = 24.0f; s.hfFreq = 16000.0f; }, highShelf (24, 0.7), 16000.0, true },
    { "HF shelf -24 dB at 16 kHz", [] (SSLStrip& s) { s.hfGain = -24.0f; s.hfFreq = 16000.0f; }, highShelf (-24, 0.7), 16000.0, true },
    { "HF shelf +12 dB at 12 kHz", [] (SSLStrip& s) { s.hfGain = 12.0f; s.hfFreq = 12000.0f; }, highShelf (12, 0.7), 12000.0, true },
    { "HF shelf -24 dB at 1.5 kHz", [] (SSLStrip& s) { s.hfGain = -24.0f; s.hfFreq = 1500.0f; }, highShelf (-24, 0.7), 1500.0, false },
    { "HMF bell +24 dB Q 5 at 7 kHz", [] (SSLStrip& s) { s.hmfGain = 24.0f; s.hmfFreq = 7000.0f; s.hmfQ = 5.0f; }, peak (24, 5), 7000.0, true },
    { "HMF bell -24 dB Q 0.3 at 7 kHz", [] (SSLStrip& s) { s.hmfGain = -24.0f; s.hmfFreq = 7000.0f; s.hmfQ = 0.3f; }, peak (-24, 0.3), 7000.0, true },
    { "HMF bell +12 dB Q 2 at 7 kHz", [] (SSLStrip& s) { s.hmfGain = 12.0f; s.hmfFreq = 7000.0f; s.hmfQ = 2.0f; }, peak (12, 2), 7000.0, true },
    { "HMF bell -24 dB Q 1 at 5.7 kHz", [] (SSLStrip& s) { s.hmfGain = -24.0f; s.hmfFreq = 5700.0f; s.hmfQ = 1.0f; }, peak (-24, 1), 5700.0, true },
    { "LMF bell +24 dB Q 5 at 2.5 kHz", [] (SSLStrip& s) { s.lmfGain = 24.0f; s.lmfFreq = 2500.0f; s.lmfQ = 5.0f; }, peak (24, 5), 2500.0, false },
    { "LMF bell -24 dB Q 0.3 at 200 Hz", [] (SSLStrip& s) { s.lmfGain = -24.0f; s.lmfFreq = 200.0f; s.lmfQ = 0.3f; }, peak (-24, 0.3), 200.0, false },
    { "LF shelf +24 dB at 30 Hz", [] (SSLStrip& s) { s.lfGain = 24.0f; s.lfFreq = 30.0f; }, lowShelf (24, 0.7), 30.0, false },
    { "LF shelf -24 dB at 450 Hz", [] (SSLStrip& s) { s.lfGain = -24.0f; s.lfFreq = 450.0f; }, lowShelf (-24, 0.7), 450.0, false },
    { "LF bell +24 dB at 30 Hz", [] (SSLStrip& s) { s.lfGain = 24.0f; s.lfFreq = 30.0f; s.lfBell = true; }, peak (24, 0.7), 30.0, false },
    { "low-pass at 3 kHz", [] (SSLStrip& s) { s.lpfOn = true; s.lpfFreq = 3000.0f; }, lowPass, 3000.0, true },
    { "low-pass at 22 kHz", [] (SSLStrip& s) { s.lpfOn = true; s.lpfFreq = 22000.0f; }, lowPass, 22000.0, true },
    { "high-pass at 350 Hz", [] (SSLStrip& s) { s.hpfOn = true; s.hpfFreq = 350.0f; }, highPass, 350.0, false },
    { "high-pass at 16 Hz", [] (SSLStrip& s) { s.hpfOn = true; s.hpfFreq = 16.0f; }, highPass, 16.0, false },
    { "phase rotation at 2 kHz", [] (SSLStrip& s) { s.phaseRotateOn = true; s.phaseFreq = 2000.0f; }, allPass, 2000.0, false },
};

/** The largest difference, in dB, between the strip's magnitude and the prototype's at
    log-spaced frequencies from 20 Hz to 20 kHz. */
double worstMagnitudeErrorDb (const AnalogCase& c, double sampleRate, bool highQuality)
{
    auto strip = quietStrip (sampleRate);
    // highQuality is set before updateFilters, so the design uses it.
    strip.highQuality = highQuality;
    c.configure (strip);
    strip.updateFilters();

    double worst = 0.0;
    for (int i = 0; i < 24; ++i)
    {
        // f = 20 · 1000^(i/23): 20 Hz at i = 0, 20 kHz at i = 23, each point about 35 % above the
        // last.
        const auto f = 20.0 * std::pow (1000.0, i / 23.0);
        // The prototype is taken at f / f0 without pre-warping, so this is the analogue target
        // itself.
        const auto expected = std::abs (c.prototype (cd (0.0, f / c.stageFrequency)));
        worst = std::max (worst, std::abs (toDb (std::abs (measure (strip, f, sampleRate))) - toDb (expected)));
    }
    return worst;
}
} // namespace

// With highQuality, every stage follows its analogue prototype within 0.5 dB from 20 Hz to
// 20 kHz at the top of its range, where the bilinear designs miss by more at 44.1 kHz.
TEST (SSLStrip, HighQualityStagesFollowTheirAnalogPrototypesUpTo20kHz)
{
    for (const auto& c : topOfTheRanges)
    {
        for (const auto rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
            EXPECT_LE (worstMagnitudeErrorDb (c, rate, true), 0.5) << c.label << " at " << rate << " Hz";

        if (c.standardMissesAt44k)
            EXPECT_GT (worstMagnitudeErrorDb (c, 44100.0, false), 0.5) << c.label << ": the bilinear design";
    }
}

TEST (SSLStrip, AnyStableBiquadRunsInTheStateVariableStructure)
{
    std::mt19937 random (23);
    std::uniform_real_distribution<double> unit (0.0, 1.0);

    for (int trial = 0; trial < 40; ++trial)
    {
        // Poles inside the unit circle, complex or real; any numerator.
        double a1, a2;
        if (trial % 2 == 0)
        {
            // Even trials use a complex pole pair of radius 0.2 to 0.99 and angle 0 to π, giving
            // a1 = -2 r cos θ and a2 = r².
            const auto radius = 0.2 + 0.79 * unit (random), angle = juce::MathConstants<double>::pi * unit (random);
            a1 = -2.0 * radius * std::cos (angle);
            a2 = radius * radius;
        }
        else
        {
            // Odd trials use two real poles in [-0.99, 0.99), giving a1 = -(p1 + p2) and a2 = p1 ·
            // p2.
            const auto p1 = 1.98 * unit (random) - 0.99, p2 = 1.98 * unit (random) - 0.99;
            a1 = -(p1 + p2);
            a2 = p1 * p2;
        }
        // Numerator coefficients are uniform in [-1, 1).
        const double b0 = 2.0 * unit (random) - 1.0, b1 = 2.0 * unit (random) - 1.0, b2 = 2.0 * unit (random) - 1.0;

        StateVariableFilter filter;
        filter.prepare (1);
        // fromBiquad turns direct-form coefficients into the state-variable structure's own.
        filter.coefficients = StateVariableFilter::fromBiquad (b0, b1, b2, a1, a2);
        juce::AudioBuffer<float> impulse (1, 256);
        impulse.clear();
        impulse.setSample (0, 0, 1.0f);
        juce::dsp::AudioBlock<float> block (impulse);
        StateVariableFilter* stages[] = { &filter };
        // processInSeries runs an array of stages over the block; here the array holds one.
        StateVariableFilter::processInSeries (stages, 1, block);

        // The direct form, in double precision.
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0, peak = 0, worst = 0;
        for (int n = 0; n < 256; ++n)
        {
            const auto x = n == 0 ? 1.0 : 0.0;
            // The same biquad in direct form, computed in double as the reference.
            const auto y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1; x1 = x; y2 = y1; y1 = y;
            peak = std::max (peak, std::abs (y));
            worst = std::max (worst, std::abs (y - impulse.getSample (0, n)));
        }
        // The error is judged relative to the response's peak, so large and small responses get
        // the same tolerance.
        EXPECT_LT (worst, 1.0e-4 * peak) << "trial " << trial << ": a1 " << a1 << ", a2 " << a2;
    }
}

// The matched designs move every coefficient when a setting moves; the structure stays
// bounded when they jump every 32 samples.
TEST (SSLStrip, HighQualityStaysBoundedWhenItsShapeMovesEveryFewSamples)
{
    for (const auto rate : { 44100.0, 96000.0 })
    {
        auto strip = quietStrip (rate);
        strip.highQuality = true;
        strip.hpfOn = strip.lpfOn = strip.phaseRotateOn = true;
        std::mt19937 random (7);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        // Log-uniform between the ends: between(16, 350) = 16 · (350/16)^u.
        auto between = [&] (float low, float high) { return low * std::pow (high / low, unit (random)); };

        auto buffer = noise (1, (int) rate, 5);
        float peak = 0.0f;
        for (int start = 0; start < buffer.getNumSamples(); start += 32)
        {
            strip.hpfFreq = between (16.0f, 350.0f);
            strip.lpfFreq = between (3000.0f, 22000.0f);
            strip.phaseFreq = between (20.0f, 2000.0f);
            strip.lfFreq = between (30.0f, 450.0f);
            strip.lmfFreq = between (200.0f, 2500.0f);
            strip.hmfFreq = between (600.0f, 7000.0f);
            strip.hfFreq = between (1500.0f, 16000.0f);
            strip.lmfQ = between (0.3f, 5.0f);
            strip.hmfQ = between (0.3f, 5.0f);
            strip.lfBell = unit (random) > 0.5f;
            strip.hfBell = unit (random) > 0.5f;
            for (auto* gain : { &strip.lfGain, &strip.lmfGain, &strip.hmfGain, &strip.hfGain })
                *gain = 48.0f * unit (random) - 24.0f;
            // Every coefficient is redesigned before each 32-sample part.
            strip.updateFilters();

            juce::dsp::AudioBlock<float> block (buffer);
            // The last part can be shorter: 44100 = 1378 × 32 + 4 leaves 4 samples, while 96000
            // divides evenly.
            auto part = block.getSubBlock ((size_t) start, (size_t) std::min (32, buffer.getNumSamples() - start));
            strip.process (part);
            const auto range = part.findMinAndMax();
            // The peak takes both the most negative and the most positive sample of each part.
            peak = std::max ({ peak, -range.getStart(), range.getEnd() });
        }
        EXPECT_TRUE (allFinite (buffer)) << rate;
        EXPECT_LT (toDb (peak), 70.0) << rate;
    }
}

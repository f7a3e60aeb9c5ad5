// Every module at every sample rate the plug-in may meet, with its settings at their extremes.
#include "dsp/DeEsser.h"
#include "dsp/FET1176.h"
#include "dsp/MicroPitch.h"
#include "dsp/SSLStrip.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

using namespace signals;

namespace
{
// Rates from 8 kHz to 384 kHz. At 8 kHz, half the rate is 4 kHz, so the 12 kHz and 16 kHz settings
// below lie above it.
const double sampleRates[] = { 8000.0, 11025.0, 22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 };

// Every stage is on, with each setting at its low or high end, using the limits the strip tests
// treat as range ends, such as 16 to 350 Hz for the high-pass. All gains sit at ±24 dB, so boosts
// or cuts pile up.
void extremeStrip (SSLStrip& s, bool high)
{
    s.hpfOn = s.lpfOn = s.phaseRotateOn = s.eqOn = s.eqAutoGain = true;
    s.phaseInvert = high;
    s.hpfFreq = high ? 350.0f : 16.0f;
    s.lpfFreq = high ? 22000.0f : 3000.0f;
    s.phaseFreq = high ? 2000.0f : 20.0f;
    s.lfFreq = high ? 450.0f : 30.0f;
    s.lmfFreq = high ? 2500.0f : 200.0f;
    s.hmfFreq = high ? 7000.0f : 600.0f;
    s.hfFreq = high ? 16000.0f : 1500.0f;
    s.lmfQ = s.hmfQ = high ? 5.0f : 0.3f;
    s.lfBell = s.hfBell = high;
    s.lfGain = s.lmfGain = s.hmfGain = s.hfGain = high ? 24.0f : -24.0f;
    s.inputGain = s.outputGain = high ? 24.0f : -24.0f;
}

// For each rate and both extremes, a fresh module is configured and fed a quarter second of
// two-channel noise in 512-sample blocks: 2000 samples at 8 kHz, 96000 at 384 kHz.
template <typename Module, typename Configure>
void expectFiniteEverywhere (Configure configure, const char* label)
{
    for (const auto rate : sampleRates)
    {
        for (const bool high : { false, true })
        {
            Module module;
            configure (module, high, rate);
            auto buffer = noise (2, (int) (rate / 4), 17);
            processInBlocks (module, buffer, 512);
            EXPECT_TRUE (allFinite (buffer)) << label << " at " << rate << (high ? " high" : " low");
            // A finite check alone would pass output that grows huge without overflowing, so the
            // magnitude must also stay under 10^6.
            EXPECT_LT (buffer.getMagnitude (0, buffer.getNumSamples()), 1.0e6f) << label << " at " << rate;
        }
    }
}
} // namespace

TEST (Modules, StayFiniteForFullScaleNoiseAtEverySampleRateAndExtreme)
{
    expectFiniteEverywhere<SSLStrip> ([] (SSLStrip& s, bool high, double rate) {
        extremeStrip (s, high);
        s.prepare (spec (rate, 2));
        // Gains are set after prepare, the order every configuration here keeps.
        s.updateGains();
    }, "SSLStrip");

    expectFiniteEverywhere<SSLStrip> ([] (SSLStrip& s, bool high, double rate) {
        extremeStrip (s, high);
        // The same extremes again with highQuality on before prepare.
        s.highQuality = true;
        s.prepare (spec (rate, 2));
        s.updateGains();
    }, "SSLStrip in high quality");

    expectFiniteEverywhere<FET1176> ([] (FET1176& f, bool high, double rate) {
        f.inputGain = high ? 40.0f : -20.0f;
        f.outputGain = high ? 20.0f : -40.0f;
        f.prepare (spec (rate, 2));
        f.updateGains();
    }, "FET1176");

    expectFiniteEverywhere<DeEsser> ([] (DeEsser& d, bool high, double rate) {
        d.freq = high ? 12000.0f : 1000.0f;
        // Threshold from 0 down to -48 and range from 0 to 24, the ends exercised here.
        d.threshold = high ? 0.0f : -48.0f;
        d.range = high ? 24.0f : 0.0f;
        d.prepare (spec (rate, 2));
    }, "DeEsser");

    expectFiniteEverywhere<MicroPitch> ([] (MicroPitch& m, bool high, double rate) {
        // The high case also switches to the constant-power law at full wet.
        m.mix = high ? 1.0f : 0.5f;
        m.constPowerMix = high;
        m.prepare (spec (rate, 2));
    }, "MicroPitch");
}

TEST (Modules, LowSampleRatesKeepTheTopBandsBelowHalfTheRate)
{
    // At 8 kHz the 22 kHz low-pass and 16 kHz shelf would otherwise be designed past half
    // the sample rate; they stay stable and pass a low tone almost unchanged.
    SSLStrip strip;
    // Phase rotation is off, so the measured gain is the low-pass and the shelf alone.
    strip.phaseRotateOn = false;
    strip.lpfOn = true;
    strip.hfGain = 6.0f;
    strip.hfFreq = 16000.0f;
    strip.prepare (spec (8000.0, 1));
    strip.updateGains();

    auto buffer = sine (1, 16000, 100.0, 8000.0);
    processInBlocks (strip, buffer, 256);
    // The fit covers the second half, samples 8000 to 16000, after the filters settle.
    const auto response = fitSine (buffer.getReadPointer (0), 8000, 8000, 100.0, 8000.0);
    EXPECT_NEAR (toDb (std::abs (response)), 0.0, 0.1);

    DeEsser deEsser;
    deEsser.freq = 12000.0f;
    deEsser.prepare (spec (8000.0, 1));
    auto loud = noise (1, 16000, 3);
    processInBlocks (deEsser, loud, 256);
    EXPECT_TRUE (allFinite (loud));
    // Full-scale noise through a 12 kHz setting at 8 kHz must stay finite and under 2.
    EXPECT_LT (loud.getMagnitude (0, 16000), 2.0f);
}

TEST (Modules, PrepareClearsTheRunningState)
{
    // A module that ran on noise and is prepared again behaves like one that only ever saw silence.
    auto check = [] (auto& used, auto& clean, const char* label)
    {
        auto loud = noise (2, 20000, 1, 4.0f);
        processInBlocks (used, loud, 512);
        auto quiet = constant (2, 20000, 0.0f);
        processInBlocks (clean, quiet, 512);

        used.prepare (spec (48000.0, 2));
        clean.prepare (spec (48000.0, 2));

        auto a = noise (2, 4096, 2);
        auto b = a;
        processInBlocks (used, a, 512);
        processInBlocks (clean, b, 512);
        EXPECT_TRUE (identical (a, b)) << label;
    };

    // Both strips get the same low extremes and the same prepare, so only their history differs.
    SSLStrip s1, s2;
    for (auto* s : { &s1, &s2 })
    {
        extremeStrip (*s, false);
        s->prepare (spec (48000.0, 2));
        s->updateGains();
    }
    check (s1, s2, "SSLStrip");

    FET1176 f1, f2;
    // Both compressors get the same +20 dB input trim.
    for (auto* f : { &f1, &f2 })
    {
        f->inputGain = 20.0f;
        f->prepare (spec (48000.0, 2));
        f->updateGains();
    }
    check (f1, f2, "FET1176");

    DeEsser d1, d2;
    for (auto* d : { &d1, &d2 })
        d->prepare (spec (48000.0, 2));
    check (d1, d2, "DeEsser");

    MicroPitch m1, m2;
    for (auto* m : { &m1, &m2 })
    {
        m->mix = 0.8f;
        m->prepare (spec (48000.0, 2));
    }
    check (m1, m2, "MicroPitch");
}

// The trims ramp over exactly 20 ms: the framework counts floor(seconds * rate) steps, so a
// duration a hair under 0.02 s would lose the last step.
TEST (Modules, EveryTrimRampsOverTwentyMillisecondsToTheSample)
{
    // Each entry pairs a label with a function that picks one gain stage out of a strip or
    // compressor, so one loop covers all four trims.
    struct Stage
    {
        const char* label;
        juce::dsp::Gain<float>& (*of) (SSLStrip&, FET1176&);
    };
    const Stage stages[] = {
        { "console input", [] (SSLStrip& s, FET1176&) -> juce::dsp::Gain<float>& { return s.inputGainStage; } },
        { "console output", [] (SSLStrip& s, FET1176&) -> juce::dsp::Gain<float>& { return s.outputGainStage; } },
        { "compressor input", [] (SSLStrip&, FET1176& f) -> juce::dsp::Gain<float>& { return f.inputGainStage; } },
        { "compressor output", [] (SSLStrip&, FET1176& f) -> juce::dsp::Gain<float>& { return f.outputGainStage; } },
    };
    // 20 ms in samples at each rate: 44100 × 0.02 = 882, 48000 × 0.02 = 960, 96000 × 0.02 = 1920.
    const std::pair<double, int> ratesAndSteps[] = { { 44100.0, 882 }, { 48000.0, 960 }, { 96000.0, 1920 } };

    for (const auto& stage : stages)
    {
        for (const auto& [rate, steps] : ratesAndSteps)
        {
            SSLStrip strip;
            FET1176 fet;
            // Both modules are prepared, though only the chosen stage is driven.
            strip.prepare (spec (rate, 1));
            fet.prepare (spec (rate, 1));
            auto& gain = stage.of (strip, fet);

            // A 6 dB target starts a ramp from the gain the stage holds after prepare.
            gain.setGainDecibels (6.0f);
            int taken = 0;
            // The cap at steps + 1 stops a ramp that runs long from looping on. taken then exceeds
            // steps and the check fails.
            while (gain.isSmoothing() && taken <= steps)
            {
                gain.processSample (1.0f);
                ++taken;
            }
            EXPECT_EQ (taken, steps) << stage.label << " at " << rate << " Hz";
        }
    }
}

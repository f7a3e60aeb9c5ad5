/*
 * Checks the ResponseCurve's computed magnitudes against the processor itself. The processor's
 * dynamics stages are bypassed, an impulse is run through it, and the resulting Fourier magnitude
 * at 200 log-spaced frequencies must match curve.totalDb within 0.1 dB for each case. The cases
 * cover EQ bands, filters, auto gain and HQ at two sample rates. A second test reads single stages
 * through stageDb and expects exactly 0 for any stage that is switched off or at 0 dB.
 */
#include "editor/ResponseCurve.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <complex>

using namespace testing_helpers;

namespace
{
struct CurveCase
{
    // The name is streamed into failure messages.
    const char* name;
    double sampleRate;
    // Settings are applied in order, so a later entry for the same id overrides an earlier one;
    // the cases built with `with` rely on this.
    std::vector<std::pair<const char*, float>> settings;
};

/** The processor's impulse response with the compressor, de-esser and MicroShift bypassed,
    after the trims have settled. */
std::vector<float> impulseResponse (TovrinChannelStripProcessor& processor, double sampleRate)
{
    // 128 blocks of 512 give 65536 samples, about 1.37 s at 48 kHz, long enough for the impulse
    // response to die away.
    constexpr int blockSize = 512, length = 1 << 16;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    // Twenty silent blocks let the trims settle before the impulse goes in.
    for (int i = 0; i < 20; ++i)
    {
        block.clear();
        processor.processBlock (block, midi);
    }

    std::vector<float> response;
    for (int start = 0; start < length; start += blockSize)
    {
        block.clear();
        if (start == 0)
            block.setSample (0, 0, 1.0f), block.setSample (1, 0, 1.0f);
        processor.processBlock (block, midi);
        response.insert (response.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
    }
    return response;
}

/** The response's magnitude in dB at one frequency: its Fourier transform evaluated there. */
double measuredDb (const std::vector<float>& response, double frequency, double sampleRate)
{
    // Multiplying by step each sample rotates the phase by −2πf/fs, so the sum is the discrete
    // Fourier transform at that single frequency.
    const auto step = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency / sampleRate);
    std::complex<double> rotation (1.0), sum;
    for (const auto sample : response)
    {
        sum += (double) sample * rotation;
        rotation *= step;
    }
    // Unit gain gives 0 dB, and half the amplitude gives about −6.02 dB.
    return 20.0 * std::log10 (std::abs (sum));
}
} // namespace

TEST (ResponseCurve, FollowsTheProcessorsMeasuredResponseWithinATenthOfADecibel)
{
    const std::vector<std::pair<const char*, float>> bands { { "ssl_lfGain", 12.0f },  { "ssl_lfFreq", 100.0f },
                                                             { "ssl_lmfGain", -8.0f }, { "ssl_lmfFreq", 400.0f },
                                                             { "ssl_lmfQ", 2.0f },     { "ssl_hmfGain", 6.0f },
                                                             { "ssl_hmfFreq", 3000.0f }, { "ssl_hmfQ", 0.5f },
                                                             { "ssl_hfGain", -10.0f }, { "ssl_hfFreq", 10000.0f } };
    // Appends the extra settings after the bands, so they override any band they repeat.
    auto with = [&bands] (std::vector<std::pair<const char*, float>> more)
    {
        auto all = bands;
        all.insert (all.end(), more.begin(), more.end());
        return all;
    };

    const std::vector<CurveCase> cases {
        { "defaults", 48000.0, {} },
        { "shelves and bells", 48000.0, bands },
        { "outer bands as bells", 48000.0, with ({ { "ssl_lfBell", 1.0f }, { "ssl_lfFreq", 30.0f }, { "ssl_hfBell", 1.0f },
                                                   { "ssl_hfFreq", 16000.0f }, { "ssl_hfGain", 9.0f } }) },
        { "filters at their inner limits", 48000.0, { { "ssl_hpfOn", 1.0f }, { "ssl_hpfFreq", 350.0f },
                                                      { "ssl_lpfOn", 1.0f }, { "ssl_lpfFreq", 3000.0f } } },
        { "filters at their outer limits", 44100.0, { { "ssl_hpfOn", 1.0f }, { "ssl_hpfFreq", 16.0f },
                                                      { "ssl_lpfOn", 1.0f }, { "ssl_lpfFreq", 22000.0f } } },
        { "EQ out", 48000.0, with ({ { "ssl_eqOn", 0.0f }, { "ssl_hpfOn", 1.0f }, { "ssl_hpfFreq", 80.0f } }) },
        { "auto gain", 48000.0, with ({ { "ssl_eqAutoGain", 1.0f } }) },
        { "HQ", 44100.0, with ({ { "hq", 1.0f }, { "ssl_hfBell", 1.0f }, { "ssl_hfFreq", 16000.0f },
                                 { "ssl_lpfOn", 1.0f }, { "ssl_lpfFreq", 18000.0f } }) },
    };

    for (const auto& c : cases)
    {
        TovrinChannelStripProcessor processor;
        // Bypassing these stages leaves the filters, the EQ and the trims to be measured.
        for (const auto* bypass : { "fet_bypass", "ds_bypass", "ms_bypass" })
            setValue (processor, bypass, 1.0f);
        for (const auto& [id, value] : c.settings)
            setValue (processor, id, value);

        const auto response = impulseResponse (processor, c.sampleRate);
        ResponseCurve curve (processor);
        curve.update();

        for (int i = 0; i < 200; ++i)
        {
            // 200 log-spaced points: i = 0 gives 20 Hz and i = 199 gives 20 × 1000 = 20 kHz.
            const auto frequency = 20.0 * std::pow (1000.0, i / 199.0);
            const auto measured = measuredDb (response, frequency, c.sampleRate);
            // ASSERT stops the test at the first frequency that misses.
            ASSERT_NEAR (curve.totalDb (frequency), measured, 0.1) << c.name << " at " << frequency << " Hz";
        }
    }
}

TEST (ResponseCurve, EachStagesCurveIsItsOwnAndZeroWhereItDoesNotRun)
{
    TovrinChannelStripProcessor processor;
    setValue (processor, "ssl_hpfOn", 0.0f);
    setValue (processor, "ssl_eqAutoGain", 0.0f);
    setValue (processor, "ssl_lmfGain", 9.0f);
    setValue (processor, "ssl_lmfFreq", 1000.0f);
    setValue (processor, "ssl_hpfFreq", 200.0f);
    ResponseCurve curve (processor);
    curve.update();

    using Stage = ResponseCurve::Stage;
    EXPECT_NEAR (curve.stageDb (Stage::lmf, 1000.0), 9.0, 0.05);
    // Exactly 0 for a stage that does not run, not merely a small value.
    EXPECT_EQ (curve.stageDb (Stage::hpf, 50.0), 0.0) << "the high-pass is switched off";
    EXPECT_EQ (curve.stageDb (Stage::lf, 50.0), 0.0) << "a band at 0 dB does not run";

    setValue (processor, "ssl_hpfOn", 1.0f);
    setValue (processor, "ssl_eqOn", 0.0f);
    curve.update();
    // At its 200 Hz cutoff the high-pass is 3.01 dB down.
    EXPECT_NEAR (curve.stageDb (Stage::hpf, 200.0), -3.01, 0.05);
    EXPECT_EQ (curve.stageDb (Stage::lmf, 1000.0), 0.0) << "the EQ is out";
    // With the EQ out, the high-pass is the whole response at 200 Hz.
    EXPECT_NEAR (curve.totalDb (200.0), -3.01, 0.05);
}

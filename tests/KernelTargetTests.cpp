// The kernels' targets: which one runs, and that the AVX2 one gives the baseline's output.
#include "dsp/Kernels.h"
#include "support/BusLayoutCases.h"
#include "support/ProcessorHelpers.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{
/** The target the program should have chosen: TOVRIN_EXPECTED_KERNELS when set (an emulated
    CPU), else what the kernel's CPU flags list. */
std::string expectedTarget()
{
    if (const auto* expected = std::getenv ("TOVRIN_EXPECTED_KERNELS"))
        return expected;

    // If the file cannot be opened, the stream is in a failed state, so the loop never runs and
    // the function falls through to "baseline".
    std::ifstream cpuinfo ("/proc/cpuinfo");
    std::string line;
    while (std::getline (cpuinfo, line))
    {
        // rfind from position 0 matches only a line that starts with "flags", and the first such
        // line decides; later processors' lines are not read.
        if (line.rfind ("flags", 0) == 0)
        {
            // The added space lets the last flag on the line match the space-bounded pattern too;
            // a line ending in "fma" becomes "... fma " and has ("fma") finds it.
            line += ' ';
            // Spaces on both sides keep a flag from matching inside a longer flag name that
            // contains it.
            const auto has = [&line] (const char* flag) { return line.find (std::string (" ") + flag + " ") != std::string::npos; };
            // Both flags must be listed; AVX2 without FMA still expects the baseline.
            return has ("avx2") && has ("fma") ? "avx2" : "baseline";
        }
    }
    return "baseline";
}

/** A quarter of a second of noise whose level wanders over 60 dB, through the strip with every
    module working hard, in the given order; on the kernels in use. */
juce::AudioBuffer<float> runStrip (int channels, int order)
{
    TovrinChannelStripProcessor processor;
    processor.setBusesLayout (matchingLayout (channels));
    // These settings switch every module on and push it hard, so each one's kernels are exercised.
    for (const auto& [id, value] : std::initializer_list<std::pair<const char*, float>> {
             { "fet_bypass", 0 }, { "fet_inputGain", 18 }, { "ds_bypass", 0 }, { "ds_threshold", -45 },
             { "ds_freq", 4000 }, { "ssl_lfGain", 6 }, { "ssl_lmfGain", -4 }, { "ssl_lmfQ", 3 }, { "ssl_hmfGain", 3 },
             { "ssl_hfGain", 5 }, { "ssl_hpfOn", 1 }, { "ssl_lpfOn", 1 }, { "ssl_phaseRotateOn", 1 }, { "ms_bypass", 0 },
             { "ms_mix", 0.6f }, { "ms_constPowerMix", 1 } })
        testing_helpers::setValue (processor, id, value);
    testing_helpers::setValue (processor, "chain_order", (float) order);
    // The block size equals the loop's step below, so every processBlock call gets exactly the
    // size the processor was prepared for.
    processor.prepareToPlay (48000.0, 480);

    // The fixed seed gives both runs in a comparison the same input, which the sample-by-sample
    // difference relies on.
    auto buffer = signals::noise (channels, 12000, 23);
    // The gain is 10^(-1.5·(1+sin)). It runs from 1 (0 dB, at sin = -1) to 10^-3 (-60 dB, at sin =
    // 1), and the sine's period of about 6283 samples gives nearly two sweeps over the 12000
    // samples.
    for (int ch = 0; ch < channels; ++ch)
        for (int n = 0; n < buffer.getNumSamples(); ++n)
            buffer.setSample (ch, n, buffer.getSample (ch, n) * std::pow (10.0f, -1.5f * (1.0f + std::sin ((float) n * 0.001f))));

    juce::MidiBuffer midi;
    // 12000 / 480 = 25 blocks exactly, so the fixed-length view never reaches past the buffer.
    for (int start = 0; start < buffer.getNumSamples(); start += 480)
    {
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, start, 480);
        processor.processBlock (view, midi);
    }
    return buffer;
}
} // namespace

TEST (KernelTargets, TheWidestTheCpuSupportsIsChosen)
{
    EXPECT_EQ (kernels::name (kernels::inUse()), expectedTarget());
    EXPECT_TRUE (kernels::isSupported (kernels::Target::baseline));
    EXPECT_EQ (kernels::isSupported (kernels::Target::avx2), expectedTarget() == "avx2");
    // Only on a CPU without AVX2 must a request for it fail and leave the baseline in use.
    if (! kernels::isSupported (kernels::Target::avx2))
    {
        EXPECT_FALSE (kernels::use (kernels::Target::avx2));
        EXPECT_EQ (kernels::inUse(), kernels::Target::baseline);
    }
}

TEST (KernelTargets, Avx2GivesTheBaselinesOutputInEveryOrder)
{
    if (! kernels::isSupported (kernels::Target::avx2))
        GTEST_SKIP() << "this CPU cannot run the AVX2 kernels";

    // Saved so the last line can restore it for later tests in the same process, since each loop
    // pass switches the global target.
    const auto chosen = kernels::inUse();
    // Every chain order from 0 to 5 in stereo, and one mono case.
    for (const auto& [channels, order] : { std::pair { 2, 0 }, { 2, 1 }, { 2, 2 }, { 2, 3 }, { 2, 4 }, { 2, 5 }, { 1, 0 } })
    {
        kernels::use (kernels::Target::baseline);
        const auto baseline = runStrip (channels, order);
        kernels::use (kernels::Target::avx2);
        const auto avx2 = runStrip (channels, order);

        float largest = 0.0f, worst = 0.0f;
        for (int ch = 0; ch < channels; ++ch)
        {
            for (int n = 0; n < baseline.getNumSamples(); ++n)
            {
                largest = std::max (largest, std::abs (baseline.getSample (ch, n)));
                worst = std::max (worst, std::abs (avx2.getSample (ch, n) - baseline.getSample (ch, n)));
            }
        }
        // Guards against a silent output, against which any difference would pass.
        EXPECT_GT (largest, 0.1f);
        // The bound is relative to the peak: with a largest sample of 0.8, no sample may differ by
        // more than 8e-7.
        EXPECT_LE (worst, 1.0e-6f * largest) << channels << " channels, order " << order << ": largest " << largest;
    }
    kernels::use (chosen);
}

/*
 * Checks the processor's module chain against a copy of it built by hand, and probes what the
 * processor does around that chain. HandChain copies the processor's raw parameter values into its
 * own SSLStrip, FET1176, DeEsser and MicroPitch and runs them in the order a letter string names.
 * That lets the processor's output for each chain_order value be required to match sample for
 * sample. runProcessor and HandChain::run split a buffer into the same 256-sample blocks, which
 * the exact match relies on. The other tests reach into the processor's modules and atomics to
 * check when coefficients are redesigned, how gains are applied and what the meters publish.
 */
#include "support/BusLayoutCases.h"
#include "support/ProcessorHelpers.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <functional>

using namespace testing_helpers;
using namespace signals;

namespace
{
// Every test prepares at this rate and block size, and HandChain prepares its modules with the
// same values, so both sides see identical block boundaries.
constexpr double fs = 48000.0;
constexpr int blockSize = 256;

/** Every reorderable module audibly active; MicroShift stays bypassed unless a test turns it on. */
void activateEverything (TovrinChannelStripProcessor& processor)
{
    for (const auto& [id, value] : std::initializer_list<std::pair<const char*, float>> {
             { "fet_bypass", 0 }, { "fet_inputGain", 12 }, { "fet_outputGain", -3 },
             { "ds_bypass", 0 }, { "ds_threshold", -40 }, { "ds_range", 10 }, { "ds_freq", 3000 },
             { "ssl_lfGain", 6 }, { "ssl_lmfGain", -4 }, { "ssl_hmfGain", 3 }, { "ssl_hfGain", 5 },
             { "ssl_phaseRotateOn", 1 }, { "ssl_hpfFreq", 80 }, { "ssl_lpfFreq", 15000 }, { "ssl_inputGain", 2 },
             { "ms_mix", 0.4f } })
        setValue (processor, id, value);
}

// Processes the buffer in place in blocks of blockSize; when the length is not a multiple, the
// last block is shorter. For example, 12000 samples give 46 blocks of 256 and one of 224.
void runProcessor (TovrinChannelStripProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const auto length = std::min (blockSize, buffer.getNumSamples() - start);
        // The view refers to the buffer's own channel data from start onward, so the processor
        // writes its output straight into the caller's buffer.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        processor.processBlock (view, midi);
    }
}

/** The three reorderable modules and MicroShift, set up by hand from the processor's parameters. */
struct HandChain
{
    SSLStrip strip;
    FET1176 fet;
    DeEsser deEsser;
    MicroPitch microPitch;

    // Reads each raw value at construction, so activateEverything and every other setValue must
    // come before the HandChain is built; switches are read as on above 0.5.
    HandChain (TovrinChannelStripProcessor& p, int channels)
    {
        strip.hpfOn = rawValue (p, "ssl_hpfOn") > 0.5f;
        strip.hpfFreq = rawValue (p, "ssl_hpfFreq");
        strip.lpfOn = rawValue (p, "ssl_lpfOn") > 0.5f;
        strip.lpfFreq = rawValue (p, "ssl_lpfFreq");
        strip.phaseInvert = rawValue (p, "ssl_phaseInvert") > 0.5f;
        strip.phaseRotateOn = rawValue (p, "ssl_phaseRotateOn") > 0.5f;
        strip.phaseFreq = rawValue (p, "ssl_phaseFreq");
        strip.eqOn = rawValue (p, "ssl_eqOn") > 0.5f;
        strip.lfGain = rawValue (p, "ssl_lfGain");
        strip.lfFreq = rawValue (p, "ssl_lfFreq");
        strip.lfBell = rawValue (p, "ssl_lfBell") > 0.5f;
        strip.lmfGain = rawValue (p, "ssl_lmfGain");
        strip.lmfFreq = rawValue (p, "ssl_lmfFreq");
        strip.lmfQ = rawValue (p, "ssl_lmfQ");
        strip.hmfGain = rawValue (p, "ssl_hmfGain");
        strip.hmfFreq = rawValue (p, "ssl_hmfFreq");
        strip.hmfQ = rawValue (p, "ssl_hmfQ");
        strip.hfGain = rawValue (p, "ssl_hfGain");
        strip.hfFreq = rawValue (p, "ssl_hfFreq");
        strip.hfBell = rawValue (p, "ssl_hfBell") > 0.5f;
        strip.inputGain = rawValue (p, "ssl_inputGain");
        strip.outputGain = rawValue (p, "ssl_outputGain");
        strip.eqAutoGain = rawValue (p, "ssl_eqAutoGain") > 0.5f;
        fet.bypass = rawValue (p, "fet_bypass") > 0.5f;
        fet.inputGain = rawValue (p, "fet_inputGain");
        fet.outputGain = rawValue (p, "fet_outputGain");
        // The de-esser takes an enabled flag, so the bypass switch is inverted: a raw 0 enables
        // it.
        deEsser.enabled = rawValue (p, "ds_bypass") <= 0.5f;
        deEsser.freq = rawValue (p, "ds_freq");
        deEsser.threshold = rawValue (p, "ds_threshold");
        deEsser.range = rawValue (p, "ds_range");
        microPitch.mix = rawValue (p, "ms_mix");
        microPitch.constPowerMix = rawValue (p, "ms_constPowerMix") > 0.5f;

        const auto processSpec = spec (fs, channels, blockSize);
        strip.prepare (processSpec);
        fet.prepare (processSpec);
        deEsser.prepare (processSpec);
        microPitch.prepare (processSpec);
        strip.updateGains();
        fet.updateGains();
        // The processor's MicroShift starts gliding from its construction mix of 0.5.
        microPitch.mixSmoothed.setCurrentAndTargetValue (0.5f);
        microPitch.mixSmoothed.setTargetValue (microPitch.mix);
    }

    // Each block runs the modules in the order the letters give ('E' the strip, 'C' the
    // compressor, 'D' the de-esser; any other letter does nothing), then MicroShift after all of
    // them when asked.
    void run (juce::AudioBuffer<float>& buffer, const char* order, bool withMicroShift)
    {
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            const auto length = std::min (blockSize, buffer.getNumSamples() - start);
            // The block covers the same samples runProcessor hands the processor, so state carried
            // from block to block lines up on both sides.
            juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) buffer.getNumChannels(),
                                                (size_t) start, (size_t) length);
            for (const char* c = order; *c != 0; ++c)
            {
                if (*c == 'E') strip.process (block);
                if (*c == 'C') fet.process (block);
                if (*c == 'D') deEsser.process (block);
            }
            if (withMicroShift)
                microPitch.process (block);
        }
    }
};

// Stereo unless one channel is asked for; in that case the mono layout is applied and its
// acceptance is itself checked. Prepared at fs and blockSize either way.
std::unique_ptr<TovrinChannelStripProcessor> preparedProcessor (int channels = 2)
{
    auto processor = std::make_unique<TovrinChannelStripProcessor>();
    if (channels == 1)
        EXPECT_TRUE (processor->setBusesLayout (matchingLayout (1)));
    processor->prepareToPlay (fs, blockSize);
    return processor;
}
} // namespace

TEST (Chain, EachOrderRunsItsModuleSequence)
{
    // Index i of this table is the chain_order value i, so each string spells out the module
    // sequence expected for that value.
    const char* sequences[] = { "ECD", "EDC", "CED", "CDE", "DEC", "DCE" };

    for (int index = 0; index < 6; ++index)
    {
        for (const bool microShift : { false, true })
        {
            auto processor = preparedProcessor();
            activateEverything (*processor);
            setValue (*processor, "chain_order", (float) index);
            // ms_bypass is set explicitly in both cases, so MicroShift runs in the processor
            // exactly when the hand chain runs it.
            setValue (*processor, "ms_bypass", microShift ? 0.0f : 1.0f);

            // Built after all the settings so it copies them; both sides then start from the same
            // seeded noise.
            HandChain hand (*processor, 2);
            auto expected = noise (2, 4096, 31, 0.8f);
            auto actual = expected;
            hand.run (expected, sequences[index], microShift);
            runProcessor (*processor, actual);

            EXPECT_TRUE (identical (actual, expected)) << "order " << index << (microShift ? " with MicroShift" : "");
        }
    }

    // The six orders really differ from each other.
    std::vector<juce::AudioBuffer<float>> outputs;
    // Each new output is compared with every earlier one, so the six orders make fifteen pairs
    // that must all differ.
    for (int index = 0; index < 6; ++index)
    {
        auto processor = preparedProcessor();
        activateEverything (*processor);
        setValue (*processor, "chain_order", (float) index);
        outputs.push_back (noise (2, 4096, 31, 0.8f));
        runProcessor (*processor, outputs.back());
        for (int other = 0; other < index; ++other)
            EXPECT_FALSE (identical (outputs[(size_t) other], outputs.back())) << index << " vs " << other;
    }
}

TEST (Chain, AnOrderOutsideTheTableActsAsTheFirst)
{
    auto reference = preparedProcessor();
    activateEverything (*reference);
    auto expected = noise (2, 2048, 4, 0.8f);
    runProcessor (*reference, expected);

    // Writing the raw atomic skips the parameter's own range, so values a host could not set reach
    // the processor: 6 is one past the last index 5, 7 is further out, -1 is below 0.
    for (const auto raw : { 7.0f, -1.0f, 6.0f })
    {
        auto processor = preparedProcessor();
        activateEverything (*processor);
        processor->apvts.getRawParameterValue ("chain_order")->store (raw);
        auto actual = noise (2, 2048, 4, 0.8f);
        runProcessor (*processor, actual);
        EXPECT_TRUE (identical (actual, expected)) << raw;
    }
}

TEST (Chain, MonoBuffersRunThroughTheChain)
{
    auto processor = preparedProcessor (1);
    activateEverything (*processor);
    setValue (*processor, "ms_bypass", 0.0f);

    HandChain hand (*processor, 1);
    auto expected = noise (1, 4096, 12, 0.8f);
    auto actual = expected;
    hand.run (expected, "ECD", true);
    runProcessor (*processor, actual);
    EXPECT_TRUE (identical (actual, expected));
}

TEST (Chain, OnlyShapingSettingsRecomputeCoefficients)
{
    struct Case
    {
        const char* id;
        float newValue;
        bool recomputes;
    };
    // Each case moves one setting a small step from where a fresh processor starts it. Switches
    // and the input, output and auto-gain settings must leave the coefficients alone; frequencies,
    // gains, Qs and bell switches must recompute them.
    const Case cases[] = {
        { "ssl_hpfOn", 0, false },       { "ssl_lpfOn", 0, false },       { "ssl_phaseInvert", 1, false },
        { "ssl_phaseRotateOn", 1, false }, { "ssl_eqOn", 0, false },      { "ssl_eqAutoGain", 0, false },
        { "ssl_inputGain", 3, false },   { "ssl_outputGain", -3, false },
        { "ssl_hpfFreq", 20.1f, true },  { "ssl_lpfFreq", 21999.9f, true }, { "ssl_phaseFreq", 200.1f, true },
        { "ssl_lfGain", 0.1f, true },    { "ssl_lfFreq", 200.1f, true },  { "ssl_lfBell", 1, true },
        { "ssl_lmfGain", -0.1f, true },  { "ssl_lmfFreq", 600.1f, true }, { "ssl_lmfQ", 1.01f, true },
        { "ssl_hmfGain", 0.1f, true },   { "ssl_hmfFreq", 3000.1f, true }, { "ssl_hmfQ", 0.99f, true },
        { "ssl_hfGain", 0.1f, true },    { "ssl_hfFreq", 8000.1f, true }, { "ssl_hfBell", 1, true },
    };

    for (const auto& c : cases)
    {
        auto processor = preparedProcessor();
        auto buffer = noise (2, blockSize, 1);
        runProcessor (*processor, buffer);

        // A marker in one coefficient object survives exactly when nothing is recomputed.
        auto& marker = processor->sslStrip.hpfFilter.coefficients.m0;
        // The cases expect a change in any band, not only the high-pass, to overwrite this
        // high-pass value as well.
        marker = 123.0f;

        setValue (*processor, c.id, c.newValue);
        // Silence is enough, since the block only has to pass through processing for the new
        // setting to be read.
        auto next = constant (2, blockSize, 0.0f);
        runProcessor (*processor, next);
        EXPECT_EQ (marker != 123.0f, c.recomputes) << c.id;
    }
}

TEST (Chain, OnlyAFrequencyChangeRedesignsTheDeEsserFilter)
{
    for (const auto& [id, value, redesigns] : { std::tuple { "ds_threshold", -20.0f, false }, { "ds_range", 3.0f, false },
                                                 { "ds_bypass", 0.0f, false }, { "ds_freq", 4000.1f, true } })
    {
        auto processor = preparedProcessor();
        auto buffer = constant (2, blockSize, 0.0f);
        runProcessor (*processor, buffer);

        // The same marker technique for the de-esser's filter: only a frequency change may rewrite
        // it.
        auto& marker = processor->deEsser.filters.coefficients.m0;
        marker = 123.0f;
        setValue (*processor, id, value);
        runProcessor (*processor, buffer);
        EXPECT_EQ (marker != 123.0f, redesigns) << id;
    }
}

TEST (Chain, AutoGainCompensatesBoostsWhateverTheEqSwitch)
{
    for (const bool eqOn : { true, false })
    {
        auto processor = preparedProcessor();
        for (const auto& [id, value] : std::initializer_list<std::pair<const char*, float>> {
                 { "ssl_lfGain", 6 }, { "ssl_lmfGain", -3 }, { "ssl_hmfGain", 4 }, { "ssl_hfGain", 2 },
                 { "ssl_outputGain", 1.5f }, { "ssl_eqOn", eqOn ? 1.0f : 0.0f } })
            setValue (*processor, id, value);

        auto buffer = constant (2, blockSize, 0.0f);
        runProcessor (*processor, buffer);
        // Boosts of 6, 4 and 2 dB sum to 12, and the 3 dB cut is left out. Half of 12 comes off
        // the output, so the stage runs at 1.5 - 6 = -4.5 dB while the outputGain field keeps the
        // user's 1.5.
        EXPECT_FLOAT_EQ (processor->sslStrip.outputGainStage.getGainLinear(), juce::Decibels::decibelsToGain (1.5f - 6.0f));
        EXPECT_EQ (processor->sslStrip.outputGain, 1.5f);

        // With auto-gain off, exactly the output gain is left, whichever way ssl_eqOn was set.
        setValue (*processor, "ssl_eqAutoGain", 0.0f);
        runProcessor (*processor, buffer);
        EXPECT_FLOAT_EQ (processor->sslStrip.outputGainStage.getGainLinear(), juce::Decibels::decibelsToGain (1.5f));
    }
}

TEST (Chain, BypassingTheCompressorPublishesZeroInTheSameBlock)
{
    auto processor = preparedProcessor();
    setValue (*processor, "fet_bypass", 0.0f);
    setValue (*processor, "fet_inputGain", 30.0f);
    auto loud = noise (2, 4 * blockSize, 2);
    runProcessor (*processor, loud);
    // Four blocks with 30 dB of input gain must drive the compressor past 10 dB of reduction
    // before the bypass, or the check below would prove nothing.
    ASSERT_GT (processor->fet1176.gainReductionDb.load(), 10.0f);

    setValue (*processor, "fet_bypass", 1.0f);
    auto next = noise (2, blockSize, 3);
    runProcessor (*processor, next);
    // One block after bypassing is all it takes: the meter reads exactly 0, not a decay toward it.
    EXPECT_EQ (processor->fet1176.gainReductionDb.load(), 0.0f);
}

TEST (Chain, FadesInFromSilenceOnlyAfterCreation)
{
    auto processor = preparedProcessor();
    setValue (*processor, "ssl_hpfOn", 0.0f);
    setValue (*processor, "ssl_lpfOn", 0.0f);

    // With both filters off, a constant 1.0 passes the chain unchanged once the fade-in is over,
    // so these samples trace the fade itself.
    auto buffer = constant (2, 2048, 1.0f);
    runProcessor (*processor, buffer);
    EXPECT_LT (buffer.getSample (0, 0), 1.0e-5f);
    // Sample 479, the last of the first 10 ms at 48 kHz, is near a quarter of full level. By
    // sample 1000 the fade is done and the sample is exactly 1.
    EXPECT_NEAR (buffer.getSample (1, 479), 0.25f, 2.0e-3f);
    EXPECT_EQ (buffer.getSample (0, 1000), 1.0f);

    // Preparing again, even at another rate and block size, does not restart the fade: the first
    // sample already comes through at full level.
    processor->prepareToPlay (44100.0, 128);
    auto again = constant (2, 128, 1.0f);
    runProcessor (*processor, again);
    EXPECT_EQ (again.getSample (0, 0), 1.0f);
}

TEST (Chain, EmptyBlocksWriteSettingsAndMeters)
{
    auto processor = preparedProcessor();
    auto loud = noise (2, blockSize, 5);
    runProcessor (*processor, loud);
    ASSERT_GT (processor->outputPeakDb.load(), -60.0f);

    setValue (*processor, "ssl_outputGain", 6.0f);
    setValue (*processor, "ms_bypass", 0.0f);
    // A zero-length buffer must still carry parameter changes into the modules. The meters must
    // also fall to their -60 dB floor and the correlation to 0, rather than keep the loud block's
    // readings.
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    processor->processBlock (empty, midi);

    EXPECT_EQ (processor->sslStrip.outputGain, 6.0f);
    EXPECT_FALSE (processor->microPitch.bypass);
    EXPECT_EQ (processor->inputPeakDb.load(), -60.0f);
    EXPECT_EQ (processor->inputRmsDb.load(), -60.0f);
    EXPECT_EQ (processor->outputPeakDb.load(), -60.0f);
    EXPECT_EQ (processor->outputRmsDb.load(), -60.0f);
    EXPECT_EQ (processor->correlation.load(), 0.0f);
}

TEST (Chain, MetersReadTheInputBeforeAndTheOutputAfterTheChain)
{
    auto processor = preparedProcessor();
    setValue (*processor, "ssl_hpfOn", 0.0f);
    setValue (*processor, "ssl_lpfOn", 0.0f);
    setValue (*processor, "ssl_inputGain", -20.0f);

    // Ten whole periods per block; the right channel is the left inverted.
    juce::MidiBuffer midi;
    for (int block = 0; block < 10; ++block)
    {
        // A 1 kHz sine at 48 kHz has 48 samples per period, so 480 samples hold ten whole periods.
        // At amplitude 0.5 it peaks at -6.02 dBFS, with an RMS of 0.5/√2, or -9.03 dBFS.
        auto buffer = sine (2, 480, 1000.0, fs, 0.5f);
        buffer.applyGain (1, 0, 480, -1.0f);
        processor->processBlock (buffer, midi);
    }

    EXPECT_NEAR (processor->inputPeakDb.load(), -6.02f, 0.01f);
    EXPECT_NEAR (processor->inputRmsDb.load(), -9.03f, 0.01f);
    // Both output readings sit exactly 20 dB below the input ones, so at these settings only the
    // -20 dB input gain changes this sine's level.
    EXPECT_NEAR (processor->outputPeakDb.load(), -26.02f, 0.01f);
    EXPECT_NEAR (processor->outputRmsDb.load(), -29.03f, 0.01f);
    EXPECT_NEAR (processor->correlation.load(), -1.0f, 1.0e-5f);
}

// In every order, with HQ off and on: no mix is the compressor bypassed, sample for sample
// (its dry signal delayed as the bypassed stage delays it), and half a mix is the mean of the
// two, as the stages after the compressor are linear here.
TEST (Chain, TheCompressorsMixRunsFromItsBypassToItsFullEffectInEveryOrder)
{
    for (int order = 0; order < 6; ++order)
    {
        for (const bool highQuality : { false, true })
        {
            // Each render gets a fresh processor and the same seeded noise, so the four outputs
            // differ only in mix and bypass.
            auto render = [&] (float mix, bool bypass)
            {
                // Set before playback starts: a mix changed while playing glides to its value.
                auto processor = std::make_unique<TovrinChannelStripProcessor>();
                for (const auto& [id, value] : std::initializer_list<std::pair<const char*, float>> {
                         { "fet_bypass", bypass ? 1.0f : 0.0f }, { "fet_inputGain", 15 }, { "fet_mix", mix },
                         { "ssl_lmfGain", -4 }, { "ssl_hmfGain", 3 }, { "chain_order", (float) order },
                         { "hq", highQuality ? 1.0f : 0.0f } })
                    setValue (*processor, id, value);
                processor->prepareToPlay (fs, blockSize);
                auto buffer = noise (2, 12000, 17, 0.4f);
                runProcessor (*processor, buffer);
                return buffer;
            };

            const auto label = "order " + juce::String (order) + (highQuality ? ", HQ" : "");
            // The mix values 0, 50 and 100 take the compressor from none of its effect to half to
            // all of it.
            const auto dry = render (0.0f, false), bypassed = render (100.0f, true);
            const auto wet = render (100.0f, false), half = render (50.0f, false);
            EXPECT_TRUE (identical (dry, bypassed)) << label;
            // Without this check, a compressor that did nothing would pass the other two
            // comparisons trivially.
            EXPECT_FALSE (identical (wet, dry)) << label;

            EXPECT_LT (largestDistanceFromMean (half, wet, dry), 1.0e-5f) << label;
        }
    }
}

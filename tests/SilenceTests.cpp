// Skipping silence against running every block through the modules: two processors take the
// same input and the same parameter changes, one with skipping (the default), one without.
#include "support/BusLayoutCases.h"
#include "support/ProcessorHelpers.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Settings = std::vector<std::pair<const char*, float>>;

/** A stretch of the input: seconds of noise at an amplitude (0 for silence), or one sample
    of that amplitude followed by silence; the settings change at its start. */
struct Stretch
{
    double seconds;
    float amplitude;
    bool impulse = false;
    Settings changes = {};
    /** Noise in the key at this amplitude, when the case has one. */
    float keyAmplitude = 0.0f;
};

struct SilenceCase
{
    const char* label;
    double sampleRate;
    int channels;
    int blockSize;
    Settings settings;
    std::vector<Stretch> stretches;
    /** Channels of the key's bus: 0 leaves it off. */
    int keyChannels = 0;
};

// Resonant low bands boosted by 24 dB, the phase rotation at 20 Hz, the gains at their top,
// MicroShift fully wet: the settings that ring longest.
const Settings ringing { { "ssl_lfBell", 1 },   { "ssl_lfFreq", 30 },      { "ssl_lfGain", 24 },     { "ssl_lmfFreq", 200 },
                         { "ssl_lmfQ", 5 },     { "ssl_lmfGain", 24 },     { "ssl_phaseRotateOn", 1 }, { "ssl_phaseFreq", 20 },
                         { "ssl_inputGain", 24 }, { "fet_bypass", 0 },     { "fet_inputGain", 40 },  { "ds_bypass", 0 },
                         { "ms_bypass", 0 },    { "ms_mix", 1 } };

const Settings everyModule { { "fet_bypass", 0 }, { "fet_inputGain", 12 }, { "ds_bypass", 0 }, { "ds_threshold", -40 },
                             { "ms_bypass", 0 },  { "ms_mix", 0.5f },      { "ssl_lfGain", 3 }, { "ssl_hmfGain", 2 } };

const Settings keyed { { "fet_bypass", 0 }, { "fet_extKey", 1 }, { "fet_keyHpf", 120 }, { "fet_mix", 60 },
                       { "ds_bypass", 0 },  { "ds_extKey", 1 },  { "ds_threshold", -40 } };

const std::vector<SilenceCase> cases {
    { "silence after noise", 48000, 2, 512, everyModule, { { 1.0, 0.5f }, { 4.0, 0 }, { 0.5, 0.5f } } },
    { "silence after a loud impulse", 48000, 2, 512, ringing, { { 0.2, 0 }, { 4.0, 1.0f, true }, { 0.3, 0.25f } } },
    { "mono, defaults", 44100, 1, 256, {}, { { 0.5, 0.5f }, { 2.0, 0 }, { 0.3, 0.5f } } },
    { "settings changed during silence",
      48000,
      2,
      480,
      everyModule,
      { { 0.5, 0.5f },
        { 3.0, 0 },
        { 0.5, 0, false, { { "ssl_inputGain", 6 }, { "ms_mix", 0.8f } } },
        { 0.5, 0, false, { { "ssl_hpfOn", 1 }, { "ssl_lmfGain", 6 }, { "fet_outputGain", -3 } } },
        { 0.5, 0, false, { { "chain_order", 3 }, { "ms_constPowerMix", 1 }, { "ds_freq", 3000 } } },
        { 0.5, 0.5f } } },
    { "a module switched in with its state from before", 48000, 2, 512, everyModule,
      { { 0.5, 0.5f, false, { { "ms_bypass", 1 }, { "fet_bypass", 1 } } },
        { 1.0, 0.5f, false, { { "ms_bypass", 0 }, { "fet_bypass", 0 } } },
        { 0.1, 0, false, { { "ms_bypass", 1 }, { "fet_bypass", 1 } } },
        { 3.0, 0 },
        { 1.0, 0, false, { { "ms_bypass", 0 } } },
        { 3.0, 0, false, { { "fet_bypass", 0 } } },
        { 0.2, 0.5f } } },
    { "one sample in a long silence", 48000, 2, 512, everyModule,
      { { 0.3, 0.5f }, { 4.0, 0 }, { 4.0, 0.9f, true }, { 0.2, 0 } } },
    { "HQ on, off during silence, on with the compressor bypassed", 44100, 2, 512, everyModule,
      { { 0.5, 0.5f, false, { { "hq", 1 } } },
        { 4.0, 0 },
        { 1.0, 0, false, { { "hq", 0 } } },
        { 0.5, 0.5f, false, { { "hq", 1 }, { "fet_bypass", 1 } } },
        { 4.0, 0 },
        { 0.2, 0.5f } } },
    { "silence at 8 kHz", 8000, 2, 64, everyModule, { { 0.5, 0.5f }, { 4.0, 0 }, { 0.5, 0.5f } } },
    { "silence at 88.2 kHz", 88200, 1, 128, everyModule, { { 0.3, 0.5f }, { 4.0, 0 }, { 0.1, 0.5f } } },
    { "silence at 96 kHz", 96000, 2, 1024, ringing, { { 0.5, 0.5f }, { 4.0, 0 }, { 0.2, 0.5f } } },
    { "silence at 176.4 kHz", 176400, 2, 2048, ringing, { { 0.3, 0.5f }, { 4.0, 0 }, { 0.1, 0.5f } } },
    { "silence at 192 kHz", 192000, 2, 512, everyModule, { { 0.3, 0.5f }, { 4.0, 0 }, { 0.1, 0.5f } } },
    { "a key that is not silent keeps the compressor running", 48000, 2, 512, keyed,
      { { 0.5, 0.5f, false, {}, 0.5f }, { 3.0, 0, false, {}, 0.5f }, { 4.0, 0 }, { 0.5, 0.5f, false, {}, 0.5f } }, 2 },
    { "a mono key in high quality", 44100, 2, 480, keyed,
      { { 0.5, 0.5f, false, { { "hq", 1 } }, 0.5f }, { 3.0, 0, false, {}, 0.5f }, { 4.0, 0 }, { 0.5, 0, false, {}, 0.5f },
        { 0.3, 0.5f } }, 1 },
};

std::unique_ptr<TovrinChannelStripProcessor> makeProcessor (const SilenceCase& c, bool skipsSilence)
{
    auto processor = std::make_unique<TovrinChannelStripProcessor>();
    processor->skipsSilence = skipsSilence;
    auto layout = matchingLayout (c.channels);
    if (c.keyChannels > 0)
        layout.inputBuses.getReference (1) = juce::AudioChannelSet::canonicalChannelSet (c.keyChannels);
    EXPECT_TRUE (processor->setBusesLayout (layout));
    for (const auto& [id, value] : c.settings)
        testing_helpers::setValue (*processor, id, value);
    processor->prepareToPlay (c.sampleRate, c.blockSize);
    return processor;
}
} // namespace

TEST (Silence, SkippingGivesWhatEveryBlockThroughTheModulesGives)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto skipping = makeProcessor (c, true);
        auto reference = makeProcessor (c, false);
        juce::MidiBuffer midi;
        int skippedBlocks = 0, blocksAfterSkipping = 0;
        float largestOutput = 0.0f, largestDifference = 0.0f;
        unsigned seed = 1;

        for (const auto& stretch : c.stretches)
        {
            for (const auto& [id, value] : stretch.changes)
                for (auto* p : { skipping.get(), reference.get() })
                    testing_helpers::setValue (*p, id, value);

            const auto length = (int) std::ceil (stretch.seconds * c.sampleRate);
            auto input = signals::noise (c.channels + c.keyChannels, length, seed++, stretch.amplitude);
            if (stretch.impulse || stretch.amplitude <= 0.0f)
                input.clear();
            if (stretch.impulse)
                input.setSample (0, 0, stretch.amplitude);
            if (c.keyChannels > 0)
            {
                const auto key = signals::noise (c.keyChannels, length, seed++, stretch.keyAmplitude);
                for (int ch = 0; ch < c.keyChannels; ++ch)
                    input.copyFrom (c.channels + ch, 0, key, ch, 0, length);
            }

            for (int start = 0; start < length; start += c.blockSize)
            {
                const auto n = std::min (c.blockSize, length - start);
                juce::AudioBuffer<float> a (input.getNumChannels(), n), b (input.getNumChannels(), n);
                for (int ch = 0; ch < input.getNumChannels(); ++ch)
                {
                    a.copyFrom (ch, 0, input, ch, start, n);
                    b.copyFrom (ch, 0, input, ch, start, n);
                }
                const auto wasSkipping = skipping->isSkippingSilence();
                skipping->processBlock (a, midi);
                reference->processBlock (b, midi);
                skippedBlocks += skipping->isSkippingSilence() ? 1 : 0;
                blocksAfterSkipping += wasSkipping && ! skipping->isSkippingSilence() ? 1 : 0;

                for (int ch = 0; ch < c.channels; ++ch)
                {
                    for (int i = 0; i < n; ++i)
                    {
                        largestOutput = std::max (largestOutput, std::abs (b.getSample (ch, i)));
                        largestDifference = std::max (largestDifference, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
                    }
                }

                EXPECT_EQ (skipping->outputPeakDb.load(), reference->outputPeakDb.load()) << start;
                EXPECT_EQ (skipping->inputRmsDb.load(), reference->inputRmsDb.load()) << start;
                EXPECT_EQ (skipping->correlation.load(), reference->correlation.load()) << start;
                EXPECT_EQ (skipping->fet1176.gainReductionDb.load(), reference->fet1176.gainReductionDb.load()) << start;
                EXPECT_EQ (skipping->deEsser.gainReductionDb.load(), reference->deEsser.gainReductionDb.load()) << start;
            }
        }

        EXPECT_GT (skippedBlocks, 0) << "the silence was never skipped";
        EXPECT_GT (blocksAfterSkipping, 0) << "no signal came after skipping";
        EXPECT_GT (largestOutput, 0.1f);
        EXPECT_LE (largestDifference, 1.0e-6f * largestOutput) << "largest output " << largestOutput;
    }
}

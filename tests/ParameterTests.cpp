/*
 * Checks the processor's parameters against the expected table, row by row and in order. It then
 * tests snapping to the step and clamping to the range, the 0.3 skew of frequency ranges, the
 * chain-order choice's mapping from normalised positions, switches reading exactly 0 or 1, the
 * text shown for a value, and the parsing of typed text. Each test builds its own processor and
 * sets values through the shared helpers.
 */
#include "support/ProcessorHelpers.h"

#include "support/ExpectedParameters.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

using namespace expected;

namespace
{
// The six item texts the chain-order choice must carry, in index order; both the table check and
// the mapping test compare against them.
const juce::StringArray chainOrderTexts (chainOrderItems, 6);
} // namespace

TEST (Parameters, MatchThePublishedTableInOrder)
{
    TovrinChannelStripProcessor processor;
    const auto& parameters = processor.getParameters();

    // An ASSERT here keeps the indexed loop from reading past either list.
    ASSERT_EQ (parameters.size(), (int) std::size (expected::parameters));
    // The tree must hold no subgroups, so every parameter sits at its top level.
    EXPECT_TRUE (processor.getParameterTree().getSubgroups (false).isEmpty());

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& row = expected::parameters[i];
        SCOPED_TRACE (row.id);

        // A failed ASSERT inside the loop ends the whole test, so a row of the wrong type stops
        // the checks of later rows.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), row.id);
        // The length of 100 is far enough that a name is not shortened before the comparison.
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_EQ (p->getLabel(), row.label);
        EXPECT_EQ (p->isAutomatable(), row.automatable);
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);

        switch (row.kind)
        {
            case Kind::floating:
            {
                auto* f = dynamic_cast<juce::AudioParameterFloat*> (p);
                ASSERT_NE (f, nullptr);
                EXPECT_FLOAT_EQ (f->range.start, row.min);
                EXPECT_FLOAT_EQ (f->range.end, row.max);
                EXPECT_FLOAT_EQ (f->range.interval, row.step);
                EXPECT_FLOAT_EQ (f->range.skew, row.skew);
                EXPECT_FALSE (f->range.symmetricSkew);
                break;
            }
            case Kind::toggle:
                EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (p), nullptr);
                break;
            case Kind::choice:
            {
                auto* c = dynamic_cast<juce::AudioParameterChoice*> (p);
                ASSERT_NE (c, nullptr);
                // Any choice row is expected to carry the chain-order item list.
                EXPECT_EQ (c->choices, chainOrderTexts);
                break;
            }
        }

        // The default must match the table both through the range's mapping and as the live value
        // of a fresh processor.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), row.defaultValue);
        EXPECT_FLOAT_EQ (rawValue (processor, row.id), row.defaultValue);
    }
}

TEST (Parameters, SnapToStepAndClampToRange)
{
    struct Case
    {
        const char* id;
        float requested, expected;
    };
    // Out-of-range requests land on the limits: 10 Hz on the high-pass goes up to 16 and 400 Hz
    // comes down to 350. In-range values round to the step: 0.12345 becomes 0.123, and 0.9996
    // rounds up to 1.0.
    const Case cases[] = {
        { "ssl_hpfFreq", 10.0f, 16.0f },     { "ssl_hpfFreq", 20.04f, 20.0f },  { "ssl_hpfFreq", 400.0f, 350.0f },
        { "ssl_lmfQ", 7.0f, 5.0f },          { "ssl_lmfQ", 0.1f, 0.3f },        { "ssl_hmfQ", 1.234f, 1.23f },
        { "ms_mix", 0.12345f, 0.123f },      { "ms_mix", 0.9996f, 1.0f },       { "fet_inputGain", 41.0f, 40.0f },
        { "ds_threshold", -12.34f, -12.3f }, { "ssl_lfGain", -30.0f, -24.0f },
    };

    TovrinChannelStripProcessor processor;

    for (const auto& c : cases)
    {
        setValue (processor, c.id, c.requested);
        // The tolerance absorbs float rounding, since values such as 0.123 have no exact float
        // form.
        EXPECT_NEAR (rawValue (processor, c.id), c.expected, 1.0e-4f) << c.id << " set to " << c.requested;
    }
}

TEST (Parameters, FrequencyRangesUseASkewOfPointThree)
{
    TovrinChannelStripProcessor processor;

    // With a skew of 0.3 the middle position maps to start + span · 0.5^(1/0.3) ≈ start + span ·
    // 0.0992. On the 16 to 350 Hz high-pass range that is 16 + 334 · 0.0992 ≈ 49.1 Hz.
    EXPECT_NEAR (parameter (processor, "ssl_hpfFreq").convertFrom0to1 (0.5f), 49.1f, 0.05f);
    EXPECT_NEAR (parameter (processor, "ds_freq").convertFrom0to1 (0.5f), 2091.0f, 0.5f);

    // The normalised positions of each frequency default; a value of 1.0 puts the low-pass default
    // at the top of its range.
    const std::pair<const char*, float> defaultPositions[] = {
        { "ssl_hpfFreq", 0.265f }, { "ssl_phaseFreq", 0.487f }, { "ssl_lfFreq", 0.762f }, { "ssl_lmfFreq", 0.592f },
        { "ssl_hmfFreq", 0.745f }, { "ssl_hfFreq", 0.786f },    { "ds_freq", 0.677f },    { "ssl_lpfFreq", 1.0f },
    };

    for (const auto& [id, position] : defaultPositions)
        EXPECT_NEAR (parameter (processor, id).getDefaultValue(), position, 0.0005f) << id;
}

TEST (Parameters, ChainOrderMapsPositionsToItems)
{
    TovrinChannelStripProcessor processor;
    auto& order = parameter (processor, "chain_order");

    setValue (processor, "chain_order", 5.0f);
    EXPECT_EQ (rawValue (processor, "chain_order"), 5.0f);
    EXPECT_EQ (order.getCurrentValueAsText(), "DE-ESS > COMP > EQ");

    // A position of 0.55 over six items spans 0 to 5: 0.55 · 5 = 2.75, which rounds to item 3.
    order.setValueNotifyingHost (0.55f);
    EXPECT_EQ (rawValue (processor, "chain_order"), 3.0f);

    for (int index = 0; index < 6; ++index)
    {
        // index / 5 lands exactly on each item, so the loop checks every item's value and text.
        order.setValueNotifyingHost ((float) index / 5.0f);
        EXPECT_EQ (rawValue (processor, "chain_order"), (float) index);
        EXPECT_EQ (order.getCurrentValueAsText(), chainOrderTexts[index]);
    }
}

TEST (Parameters, SwitchesReadExactlyZeroOrOne)
{
    TovrinChannelStripProcessor processor;

    for (const auto& row : expected::parameters)
    {
        if (row.kind != Kind::toggle)
            continue;

        // Positions above and below the middle read as exactly 1 and 0, as do the two ends.
        for (const auto& [normalised, reads] : { std::pair { 0.7f, 1.0f }, { 0.2f, 0.0f }, { 1.0f, 1.0f }, { 0.0f, 0.0f } })
        {
            parameter (processor, row.id).setValueNotifyingHost (normalised);
            EXPECT_EQ (rawValue (processor, row.id), reads) << row.id << " at " << normalised;
        }
    }
}

TEST (Parameters, ShowValuesWithTheDecimalsOfTheirStep)
{
    TovrinChannelStripProcessor processor;

    // Each value's text shows the decimals of its step: one for the high-pass frequency, two for Q
    // and three for the mix.
    setValue (processor, "ssl_hpfFreq", 123.4f);
    EXPECT_EQ (parameter (processor, "ssl_hpfFreq").getCurrentValueAsText(), "123.4");
    setValue (processor, "ssl_lmfQ", 2.5f);
    EXPECT_EQ (parameter (processor, "ssl_lmfQ").getCurrentValueAsText(), "2.50");
    setValue (processor, "ms_mix", 0.25f);
    EXPECT_EQ (parameter (processor, "ms_mix").getCurrentValueAsText(), "0.250");
}

// Typed values, from the host's text entry and the editor's value boxes alike: units and a
// thousands suffix, a comma for the decimal mark, limits for what lies outside the range, and
// no change for text that is no number.
TEST (Parameters, TakeTypedValuesAsEngineersTypeThem)
{
    struct Case
    {
        const char* id;
        float before;
        const char* typed;
        float after;
    };
    // A value beyond the range is clamped: "1k" on the low frequency gives its top of 450, and "5
    // Hz" on the high-pass gives 16. Text that is no number, or carries an unknown unit such as
    // MHz, leaves the value as it was.
    const Case cases[] = {
        { "ssl_hmfFreq", 3000.0f, "1k", 1000.0f },
        { "ssl_hmfFreq", 3000.0f, "1.5k", 1500.0f },
        { "ssl_hmfFreq", 3000.0f, "2.2 kHz", 2200.0f },
        { "ssl_hmfFreq", 3000.0f, "2.2KHZ", 2200.0f },
        { "ssl_lmfFreq", 600.0f, "800 Hz", 800.0f },
        { "ssl_lfFreq", 200.0f, "1k", 450.0f },
        { "ssl_hpfFreq", 20.0f, "5 Hz", 16.0f },
        { "ssl_hfGain", 0.0f, "-3 dB", -3.0f },
        { "ssl_lfGain", 0.0f, "+4.5", 4.5f },
        { "ssl_lfGain", 0.0f, "-100dB", -24.0f },
        { "ssl_lmfQ", 1.0f, "2,5", 2.5f },
        { "ssl_lmfQ", 1.0f, ".5", 0.5f },
        { "ms_mix", 0.0f, "0.25", 0.25f },
        { "ssl_lmfGain", 4.2f, "abc", 4.2f },
        { "ssl_lmfGain", 4.2f, "", 4.2f },
        { "ssl_lmfGain", 4.2f, "3 dB more", 4.2f },
        { "ssl_lmfGain", 4.2f, "1.2.3", 4.2f },
        { "ssl_hmfFreq", 3000.0f, "k", 3000.0f },
        { "ssl_hmfFreq", 3000.0f, "2 MHz", 3000.0f },
    };

    TovrinChannelStripProcessor processor;
    for (const auto& c : cases)
    {
        auto& p = parameter (processor, c.id);
        setValue (processor, c.id, c.before);
        // getValueForText returns a normalised position. For the cases that expect no change, it
        // must give back the parameter's current position.
        p.setValueNotifyingHost (p.getValueForText (c.typed));
        EXPECT_NEAR (rawValue (processor, c.id), c.after, 1.0e-3f) << c.id << " typed \"" << c.typed << "\"";
    }

    // The value box of a bound slider reads typed text the same way; its text keeps the form.
    juce::Slider box;
    // The attachment binds the slider to the parameter, so the slider's value box takes on the
    // parameter's conversions to and from text.
    juce::AudioProcessorValueTreeState::SliderAttachment attachment (processor.apvts, "ssl_hmfFreq", box);
    EXPECT_NEAR (box.getValueFromText ("2.2 kHz"), 2200.0, 0.01);
    box.setValue (2200.0);
    // Typed as "2.2 kHz", the value is still shown in plain hertz with the step's one decimal.
    EXPECT_EQ (box.getTextFromValue (box.getValue()), "2200.0");
}

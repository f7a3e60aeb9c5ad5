#include "state/Utf8.h"
#include "support/ExpectedParameters.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace testing_helpers;

namespace
{
constexpr juce::uint32 stateMagic = 0x21324356;

/** A host state block: magic, length field, the text's bytes, a zero byte. */
juce::MemoryBlock makeBlockOfBytes (const std::string& bytes, std::optional<juce::int32> lengthField = {},
                                    juce::uint32 magic = stateMagic)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt ((int) magic);
    out.writeInt (lengthField.value_or ((juce::int32) bytes.size()));
    out.write (bytes.data(), bytes.size());
    out.writeByte (0);
    out.flush();
    return block;
}

juce::MemoryBlock makeBlock (const juce::String& text, std::optional<juce::int32> lengthField = {},
                             juce::uint32 magic = stateMagic)
{
    return makeBlockOfBytes (text.toStdString(), lengthField, magic);
}

juce::String stateXml (const juce::String& rootTag, const juce::String& children)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + rootTag + ">" + children + "</" + rootTag + ">";
}

juce::String param (const char* id, const char* value)
{
    return juce::String ("<PARAM id=\"") + id + "\" value=\"" + value + "\"/>";
}

void restore (TovrinChannelStripProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}
} // namespace

TEST (State, BlockHoldsMagicLengthSingleLineXmlAndZeroByte)
{
    TovrinChannelStripProcessor processor;
    juce::MemoryBlock block;
    block.append ("stale", 5);
    processor.getStateInformation (block);

    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 ((const char*) bytes + 8, (int) block.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS>")) << text;
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    int parameters = 0;
    for (auto* child : xml->getChildIterator())
        parameters += child->hasTagName ("PARAM") ? 1 : 0;
    EXPECT_EQ (parameters, (int) std::size (expected::parameters));
    EXPECT_EQ (xml->getNumChildElements(), parameters + 1) << "the parameters and the A/B comparison's other setting";
    EXPECT_NE (xml->getChildByName (ABComparison::elementTag), nullptr);
}

TEST (State, FreshInstanceStoresEveryDefault)
{
    TovrinChannelStripProcessor processor;
    juce::MemoryBlock block;
    processor.getStateInformation (block);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);

    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        auto* child = xml->getChildByAttribute ("id", ranged->getParameterID());
        ASSERT_NE (child, nullptr) << ranged->getParameterID();
        EXPECT_FLOAT_EQ ((float) child->getDoubleAttribute ("value"), ranged->convertFrom0to1 (ranged->getDefaultValue()))
            << ranged->getParameterID();
    }

    EXPECT_EQ (xml->getChildByAttribute ("id", "fet_inputGain")->getDoubleAttribute ("value"), -4.0);
    EXPECT_EQ (xml->getChildByAttribute ("id", "ds_threshold")->getDoubleAttribute ("value"), -48.0);
    EXPECT_EQ (xml->getChildByAttribute ("id", "fet_bypass")->getDoubleAttribute ("value"), 1.0);
}

TEST (State, RoundTripsRandomValuesIntoAFreshInstance)
{
    std::mt19937 random (1234);
    std::uniform_real_distribution<float> position (0.0f, 1.0f);

    for (int round = 0; round < 5; ++round)
    {
        TovrinChannelStripProcessor source;
        for (auto* p : source.getParameters())
            p->setValueNotifyingHost (position (random));

        juce::MemoryBlock block;
        source.getStateInformation (block);

        TovrinChannelStripProcessor target;
        restore (target, block);

        for (auto* p : source.getParameters())
        {
            const auto id = dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID();
            EXPECT_FLOAT_EQ (rawValue (target, id), rawValue (source, id)) << id;
        }
    }
}

TEST (State, IgnoresDamagedOrForeignBlocks)
{
    const auto valid = stateXml ("PARAMETERS", param ("ssl_hpfFreq", "100"));
    const auto validBlock = makeBlock (valid);

    struct Case
    {
        const char* label;
        juce::MemoryBlock block;
    };
    std::vector<Case> cases;
    cases.push_back ({ "eight bytes", juce::MemoryBlock (validBlock.getData(), 8) });
    cases.push_back ({ "empty", juce::MemoryBlock() });
    cases.push_back ({ "other magic", makeBlock (valid, {}, 0x12345678) });
    cases.push_back ({ "length 0", makeBlock (valid, 0) });
    cases.push_back ({ "negative length", makeBlock (valid, -5) });
    cases.push_back ({ "not xml", makeBlock ("this is not xml") });
    cases.push_back ({ "foreign root", makeBlock (stateXml ("SETTINGS", param ("ssl_hpfFreq", "100"))) });

    for (const auto& c : cases)
    {
        TovrinChannelStripProcessor processor;
        restore (processor, c.block);
        EXPECT_FLOAT_EQ (rawValue (processor, "ssl_hpfFreq"), 20.0f) << c.label;
    }
}

TEST (State, IgnoresTextThatIsNotUtf8)
{
    const auto children = param ("ssl_hpfFreq", "100").toStdString();

    struct Case
    {
        const char* label;
        std::string text;
        float expected;
    };
    const Case cases[] = {
        // A multi-byte sequence cut short by the end of the text once took the parser past it.
        { "lead byte at the end", "<PARAMETERS>" + children + "\xde", 20.0f },
        { "stray continuation byte", "<PARAMETERS note=\"\x9a\">" + children + "</PARAMETERS>", 20.0f },
        { "lead byte without its continuation", "<PARAMETERS>" + children + "</para\xc3metars>", 20.0f },
        { "processing instruction after the declaration", "<PARAMETERS>" + children + "<?x?></PARAMETERS>", 20.0f },
        { "valid non-ASCII text", "<PARAMETERS note=\"\xc3\xa9\">" + children + "</PARAMETERS>", 100.0f },
    };

    for (const auto& c : cases)
    {
        TovrinChannelStripProcessor processor;
        restore (processor, makeBlockOfBytes (c.text));
        EXPECT_FLOAT_EQ (rawValue (processor, "ssl_hpfFreq"), c.expected) << c.label;
    }
}

TEST (State, Utf8CheckAcceptsOnlyWellFormedSequences)
{
    const std::pair<std::string, bool> cases[] = {
        { "plain ASCII", true },
        { "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x9a", true }, // two, three and four bytes
        { "\xf4\x8f\xbf\xbf", true },                         // U+10FFFF
        { std::string ("ok\0\xff", 4), true },                   // the text ends at a zero byte
        { "\xc3", false },                                       // cut short by the end
        { "\xe2\x82", false },
        { "\xc3m", false },                                      // continuation missing
        { "\x9a", false },                                       // stray continuation
        { "\xc0\xaf", false },                                   // overlong
        { "\xe0\x80\xaf", false },
        { "\xed\xa0\x80", false },                               // surrogate
        { "\xf4\x90\x80\x80", false },                           // past U+10FFFF
        { "\xff", false },
    };

    for (const auto& [text, valid] : cases)
        EXPECT_EQ (utf8::isValid (text.data(), text.size()), valid) << juce::String::toHexString (text.data(), (int) text.size());
}

TEST (State, ReadsNoFurtherThanTheDataOrTheLengthField)
{
    const auto valid = stateXml ("PARAMETERS", param ("ssl_hpfFreq", "100"));

    TovrinChannelStripProcessor processor;
    restore (processor, makeBlock (valid, 1 << 20));
    EXPECT_EQ (rawValue (processor, "ssl_hpfFreq"), 100.0f);

    // Junk after the length must not be read, or the text would not parse.
    TovrinChannelStripProcessor second;
    const auto withTrailingJunk = makeBlock (valid + "<<<junk", (juce::int32) valid.getNumBytesAsUTF8());
    restore (second, withTrailingJunk);
    EXPECT_EQ (rawValue (second, "ssl_hpfFreq"), 100.0f);
}

TEST (State, RestoresByIdWithDefaultsClampingAndCaseInsensitiveRoot)
{
    TovrinChannelStripProcessor processor;
    setValue (processor, "ds_range", 3.0f);
    setValue (processor, "ms_mix", 0.5f);
    setValue (processor, "hq", 1.0f);

    restore (processor, makeBlock (stateXml ("parameters", param ("ssl_hpfFreq", "400") + param ("chain_order", "4")
                                                               + param ("ms_mix", "0.25"))));

    EXPECT_EQ (rawValue (processor, "ssl_hpfFreq"), 350.0f);
    EXPECT_EQ (rawValue (processor, "chain_order"), 4.0f);
    EXPECT_FLOAT_EQ (rawValue (processor, "ms_mix"), 0.25f);
    EXPECT_EQ (rawValue (processor, "ds_range"), 12.0f) << "a missing child returns to its default";
    EXPECT_EQ (rawValue (processor, "hq"), 0.0f) << "a state from before HQ turns it off";
}

TEST (State, KeepsUnknownChildrenAndWritesThemAgain)
{
    TovrinChannelStripProcessor processor;
    restore (processor, makeBlock (stateXml ("PARAMETERS", param ("ssl_lfGain", "3") + "<EXTRA note=\"kept\"/>"
                                                               + param ("future_param", "7"))));
    EXPECT_EQ (rawValue (processor, "ssl_lfGain"), 3.0f);

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    ASSERT_NE (xml->getChildByName ("EXTRA"), nullptr);
    EXPECT_EQ (xml->getChildByName ("EXTRA")->getStringAttribute ("note"), "kept");
    ASSERT_NE (xml->getChildByAttribute ("id", "future_param"), nullptr);
    EXPECT_EQ (xml->getChildByAttribute ("id", "future_param")->getStringAttribute ("value"), "7");
}

TEST (State, TellsTheHostOfEveryChangedParameter)
{
    struct Counter : juce::AudioProcessorListener
    {
        std::set<int> changed;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.insert (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } counter;

    TovrinChannelStripProcessor processor;
    processor.addListener (&counter);
    restore (processor, makeBlock (stateXml ("PARAMETERS", param ("ssl_hpfFreq", "100") + param ("ds_range", "6"))));
    processor.removeListener (&counter);

    EXPECT_EQ (counter.changed, (std::set<int> { 1, 29 }));
}

// A host may set a switch or the choice between its steps; the plug-in then reports the raw
// position. A restored state, a preset too, sets every parameter to its value's exact position,
// even where the value itself did not change.
TEST (State, RestoredParametersReportTheExactPositionsOfTheirValues)
{
    struct Case
    {
        const char* id;
        float rawBeforeSaving, rawBeforeRestoring, expectedPosition;
    };
    const Case cases[] = {
        { "ssl_hpfOn", 0.5996f, 0.7f, 1.0f },      // on before and after
        { "ssl_phaseInvert", 0.3f, 0.1f, 0.0f },   // off before and after
        { "fet_bypass", 0.8f, 0.2f, 1.0f },        // changed by the restore
        { "chain_order", 0.37f, 0.41f, 0.4f },     // index 2 before and after
        { "ssl_hpfFreq", 0.25f, 0.25f, -1.0f },    // continuous: as reported before saving
    };

    TovrinChannelStripProcessor processor;
    auto parameter = [&processor] (const char* id) { return processor.apvts.getParameter (id); };

    for (const auto& c : cases)
        parameter (c.id)->setValueNotifyingHost (c.rawBeforeSaving);
    const auto continuousPosition = parameter ("ssl_hpfFreq")->getValue();

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    for (const auto& c : cases)
        parameter (c.id)->setValueNotifyingHost (c.rawBeforeRestoring);
    restore (processor, state);

    for (const auto& c : cases)
        EXPECT_EQ (parameter (c.id)->getValue(), c.expectedPosition < 0.0f ? continuousPosition : c.expectedPosition)
            << c.id;
}

// A session or preset saved before the key's and the mix's parameters existed holds only the
// first ones: it restores them, and the later ones return to their defaults (the key off, the
// high-pass off, the mix full), so the strip sounds as it did when it was saved.
TEST (State, StatesAndPresetsFromBeforeTheKeyRestoreItsSettingsAtTheirDefaults)
{
    TovrinChannelStripProcessor saved;
    setValue (saved, "fet_bypass", 0.0f);
    setValue (saved, "fet_inputGain", 9.0f);
    auto old = saved.apvts.copyState().createXml();
    for (int i = expected::firstPublished; i < (int) std::size (expected::parameters); ++i)
        old->removeChildElement (old->getChildByAttribute ("id", expected::parameters[i].id), true);
    ASSERT_EQ (old->getNumChildElements(), expected::firstPublished);

    for (const bool fromPreset : { false, true })
    {
        TovrinChannelStripProcessor processor;
        const std::pair<const char*, float> keyed[] = { { "fet_extKey", 1 }, { "fet_keyHpf", 150 }, { "fet_mix", 40 }, { "ds_extKey", 1 } };
        for (const auto& [id, value] : keyed)
            setValue (processor, id, value);

        if (fromPreset)
        {
            auto folder = emptyPresetsFolder (processor);
            ASSERT_TRUE (folder.getChildFile ("Old.xml").replaceWithText (old->toString()));
            ASSERT_TRUE (processor.presets.load ("Old"));
        }
        else
        {
            restore (processor, makeBlock (old->toString (juce::XmlElement::TextFormat().singleLine())));
        }

        EXPECT_EQ (rawValue (processor, "fet_inputGain"), 9.0f) << fromPreset;
        EXPECT_EQ (rawValue (processor, "fet_bypass"), 0.0f) << fromPreset;
        for (int i = expected::firstPublished; i < (int) std::size (expected::parameters); ++i)
            EXPECT_EQ (rawValue (processor, expected::parameters[i].id), expected::parameters[i].defaultValue)
                << expected::parameters[i].id << (fromPreset ? " from a preset" : " from a host's state");
    }
}

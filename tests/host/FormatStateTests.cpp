// The state between formats: the VST3 and the LV2 carry the same state block of the
// plug-in inside their hosts' own containers, so a state saved by one restores in the other,
// and a damaged or foreign one changes nothing in either.
#include "host/HostHelpers.h"
#include "support/ChannelMajor.h"
#include "support/TestNoise.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <random>

#ifdef TOVRIN_LV2_BUNDLE

using namespace host;

namespace
{
const juce::String lv2StateKey = juce::String (TOVRIN_LV2_URI) + ":StateString> \"";

/** The plug-in's own state block inside a host's state: base64 text in the VST3 host's XML
    (followed by the VST3 wrapper's private data), and in the LV2 host's Turtle. */
juce::MemoryBlock pluginBlockIn (const HostedFormat& format, const juce::MemoryBlock& hostState)
{
    // Any format other than the VST3 object is read as the LV2 host's Turtle; the comparison is by
    // identity, not by name.
    juce::MemoryBlock block;

    if (&format == &vst3)
    {
        // The VST3 host's state is JUCE's binary XML form; its IComponent child holds the plug-in
        // block as base64, with the wrapper's private data after it.
        const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        if (xml != nullptr && xml->getChildByName ("IComponent") != nullptr)
            block.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());
        // The block's second 32-bit word is the text's length, so the trim keeps header, text and
        // terminator; for a length of 100 it keeps 8 + 100 + 1 = 109 bytes. Blocks of 8 bytes or
        // fewer have no length to read and are returned as they are.
        if (block.getSize() > 8)
            block.setSize (8 + (size_t) block.getBitRange (32, 32) + 1); // magic, length, text, zero
        return block;
    }

    const auto turtle = hostState.toString();
    // The base64 runs from just after the key to the next quote; if the key is absent,
    // fromFirstOccurrenceOf yields an empty string and the block stays empty.
    block.fromBase64Encoding (turtle.fromFirstOccurrenceOf (lv2StateKey, false, false).upToFirstOccurrenceOf ("\"", false, false));
    return block;
}

/** A host state for the format that holds the given plug-in block, made from one the host
    saved, as a host restoring a project would hand it over. */
juce::MemoryBlock hostStateHolding (const HostedFormat& format, const juce::MemoryBlock& savedByHost,
                                    const juce::MemoryBlock& pluginBlock)
{
    juce::MemoryBlock result;

    // The VST3 state is built afresh with only the IComponent child, so savedByHost is not read
    // here and callers may pass an empty block.
    if (&format == &vst3)
    {
        juce::XmlElement state ("VST3PluginState");
        state.createNewChildElement ("IComponent")->addTextElement (pluginBlock.toBase64Encoding());
        juce::AudioProcessor::copyXmlToBinary (state, result);
        return result;
    }

    // For the LV2 the host's own Turtle is kept and only the text between the key and the next
    // quote is swapped, so the rest of what the host saved reaches the plug-in unchanged.
    const auto turtle = savedByHost.toString();
    const auto start = turtle.indexOf (lv2StateKey) + lv2StateKey.length();
    const auto end = turtle.indexOfChar (start, '"');
    const auto replaced = turtle.replaceSection (start, end - start, pluginBlock.toBase64Encoding());
    // Only the UTF-8 bytes go in, without a terminating zero, matching what the host saved.
    result.append (replaced.toRawUTF8(), replaced.getNumBytesAsUTF8());
    return result;
}

/** A loaded, prepared plug-in that has run a block, as in a playing host. */
std::unique_ptr<juce::AudioPluginInstance> runningPlugin (const HostedFormat& format)
{
    // Yields null when the bundle offers no plug-in, which callers check before use.
    auto plugin = loadPlugin (format, 48000.0, 512);
    if (plugin != nullptr)
    {
        plugin->prepareToPlay (48000.0, 512);
        // One block after preparing lets values set through an LV2 host reach the plug-in before
        // anything is read or saved.
        runOneBlock (*plugin);
    }
    return plugin;
}

// The id must be one of the table's rows, as the result is dereferenced without a check.
const expected::ParameterRow& rowOf (const char* id)
{
    return *std::find_if (std::begin (expected::parameters), std::end (expected::parameters),
                          [id] (const auto& row) { return juce::String (row.id) == id; });
}

/** A parameter's value in its own units, from where it sits in the host's 0 to 1 range. */
float plainValue (const HostedFormat& format, juce::AudioPluginInstance& plugin, const expected::ParameterRow& row)
{
    auto position = hostParameter (plugin, row.id)->getValue();
    // This inverts hostPosition: with a row from 0 to 100, skew 0.5 and host position 0.25, the
    // position becomes 0.25 squared, 0.0625, giving 6.25. An LV2 host's linear range skips the
    // power.
    if (row.kind == expected::Kind::floating && ! format.linearRanges)
        position = std::pow (position, 1.0f / row.skew);
    return row.min + position * (row.max - row.min);
}

void setPlainValue (const HostedFormat& format, juce::AudioPluginInstance& plugin, const char* id, float value)
{
    // Going through hostPosition gives a VST3 host a skewed position and an LV2 host a linear one
    // for the same plain value.
    hostParameter (plugin, id)->setValueNotifyingHost (hostPosition (format, rowOf (id), value));
}

juce::MemoryBlock pluginBlockOf (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    // The text must parse, as parseXML's result is used without a check; the block comes out in
    // the same binary XML layout that pluginBlockIn trims.
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xmlText), block);
    return block;
}

/** Opens the plug-in's window, clicks the points in it with the X server's mouse, closes it. */
void clickInEditor (juce::AudioPluginInstance& plugin, std::initializer_list<juce::Point<int>> points)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setVisible (true);
    editor->toFront (true);
    // Waits for the editor to reach 1240 pixels wide, the size at which the click points are
    // measured, then lets it settle for 300 ms.
    pumpUntil ([&] { return editor->getWidth() == 1240; }, 3000);
    pumpUntil ([] { return false; }, 300);
    for (const auto point : points)
    {
        // Points are relative to the editor, so each is offset by its place on the screen; 200 ms
        // after each click lets the click take effect before the next one.
        clickAt (editor->getScreenPosition() + point);
        pumpUntil ([] { return false; }, 200);
    }
    closeEditor (plugin, editor);
    // A block after closing carries any change made by the clicks across to the host side.
    runOneBlock (plugin);
}

bool processesFiniteAudio (juce::AudioPluginInstance& plugin)
{
    auto samples = testNoise (2, 2048, 4, 0.8f);
    processChannelMajor (plugin, samples, 2, 512);
    // True only if every sample written back is finite, so a restore that leaves NaN or infinity
    // in the processing fails here.
    return std::all_of (samples.begin(), samples.end(), [] (float x) { return std::isfinite (x); });
}
} // namespace

TEST (FormatState, SavedByOneFormatRestoresInTheOther)
{
    // Both directions run with fresh instances, each traced under its own label.
    const std::pair<const HostedFormat*, const HostedFormat*> moves[] = { { &vst3, &lv2 }, { &lv2, &vst3 } };

    for (const auto& [from, to] : moves)
    {
        SCOPED_TRACE (juce::String (from->name) + " to " + to->name);
        auto source = runningPlugin (*from);
        auto target = runningPlugin (*to);
        ASSERT_TRUE (source != nullptr && target != nullptr);

        // A fixed seed gives every run the same values.
        std::mt19937 random (7);
        for (const auto& row : expected::parameters)
        {
            const auto steps = (int) std::lround ((row.max - row.min) / row.step);
            // Values land on the row's step grid: a row from -15 to 15 in steps of 0.5 has 60
            // steps, and value is -15 + 0.5k for k from 0 to 60.
            const auto value = row.min + row.step * (float) std::uniform_int_distribution<int> (0, steps) (random);
            hostParameter (*source, row.id)->setValueNotifyingHost (hostPosition (*from, row, value));
        }
        runOneBlock (*source);

        juce::MemoryBlock saved, targetSaved;
        source->getStateInformation (saved);
        // The target's own saved state is the container the source's block is spliced into.
        target->getStateInformation (targetSaved);
        const auto block = pluginBlockIn (*from, saved);
        // More than 9 bytes means more than the 8-byte header and the terminator, so the block
        // carries text.
        ASSERT_GT (block.getSize(), 9u);

        const auto handedOver = hostStateHolding (*to, targetSaved, block);
        target->setStateInformation (handedOver.getData(), (int) handedOver.getSize());
        runOneBlock (*target);

        for (const auto& row : expected::parameters)
            EXPECT_NEAR (plainValue (*to, *target, row), plainValue (*from, *source, row), 1.0e-4f * (row.max - row.min))
                << row.id;
    }
}

// A and B, switched and copied with the mouse in the VST3's window, travel through the LV2
// host's state and back. JUCE's LV2 hosting does not pass X pointer events to the plug-in's
// window, so the clicks are made in the VST3.
TEST (FormatState, BothOfTheABSettingsTravelThroughEitherHostsState)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    // The A, B and copy buttons in the header at 100 %.
    const juce::Point<int> slotA { 938, 24 }, slotB { 962, 24 }, copy { 999, 24 };
    auto expectGains = [] (const HostedFormat& format, juce::AudioPluginInstance& plugin, float lmf, float hmf,
                           const char* when)
    {
        EXPECT_NEAR (plainValue (format, plugin, rowOf ("ssl_lmfGain")), lmf, 1.0e-3f) << format.name << ", " << when;
        EXPECT_NEAR (plainValue (format, plugin, rowOf ("ssl_hmfGain")), hmf, 1.0e-3f) << format.name << ", " << when;
    };

    auto first = runningPlugin (vst3);
    ASSERT_NE (first, nullptr);
    // A holds an LMF gain of 5; switching to B must show B's defaults before B gets an HMF gain of
    // -4.
    setPlainValue (vst3, *first, "ssl_lmfGain", 5.0f);
    runOneBlock (*first);
    clickInEditor (*first, { slotB });
    expectGains (vst3, *first, 0.0f, 0.0f, "B, the defaults");
    setPlainValue (vst3, *first, "ssl_hmfGain", -4.0f);
    runOneBlock (*first);

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    first.reset();

    auto throughLv2 = runningPlugin (lv2);
    ASSERT_NE (throughLv2, nullptr);
    juce::MemoryBlock lv2Saved;
    throughLv2->getStateInformation (lv2Saved);
    // The VST3's plug-in block is spliced into the LV2 host's own saved Turtle, as a session moved
    // between hosts would be.
    const auto handedToLv2 = hostStateHolding (lv2, lv2Saved, pluginBlockIn (vst3, saved));
    throughLv2->setStateInformation (handedToLv2.getData(), (int) handedToLv2.getSize());
    runOneBlock (*throughLv2);
    expectGains (lv2, *throughLv2, 0.0f, -4.0f, "restored with B in use");
    // Saving again from the LV2 gives the block as the LV2 writes it, which is what travels back.
    throughLv2->getStateInformation (lv2Saved);
    throughLv2.reset();

    auto back = runningPlugin (vst3);
    ASSERT_NE (back, nullptr);
    // The VST3 container is built without a host state, so an empty one is passed.
    const auto handedBack = hostStateHolding (vst3, {}, pluginBlockIn (lv2, lv2Saved));
    back->setStateInformation (handedBack.getData(), (int) handedBack.getSize());
    runOneBlock (*back);
    expectGains (vst3, *back, 0.0f, -4.0f, "back with B in use");

    clickInEditor (*back, { slotA });
    // Switching to A must bring back its LMF gain of 5, showing the unused slot survived both
    // hosts' states.
    expectGains (vst3, *back, 5.0f, 0.0f, "A, kept through both hosts' states");
    // Copying A into the current slot B and then selecting B must show A's values.
    clickInEditor (*back, { copy, slotB });
    expectGains (vst3, *back, 5.0f, 0.0f, "B, a copy of A");
}

TEST (FormatState, DamagedOrForeignStatesRestoreAsInTheVst3)
{
    struct Case
    {
        const char* label;
        std::function<juce::MemoryBlock (const HostedFormat&, const juce::MemoryBlock& saved)> state;
        float expectedHpf, expectedRange; // after the restore; 150 and 20 were set before it
    };

    // Wraps an XML text as the plug-in block inside the format's host state, built from the state
    // the host just saved.
    const auto holding = [] (const char* xml)
    {
        return [xml] (const HostedFormat& format, const juce::MemoryBlock& saved)
        { return hostStateHolding (format, saved, pluginBlockOf (xml)); };
    };

    // The first case expects 120 from the state and 12 for the absent ds_range instead of the 20
    // set before; the unknown id is ignored. Every other case expects the values set before the
    // restore to stay.
    const Case cases[] = {
        { "missing and unknown parameters",
          holding ("<PARAMETERS><PARAM id=\"ssl_hpfFreq\" value=\"120\"/><PARAM id=\"no_such\" value=\"3\"/></PARAMETERS>"),
          120.0f, 12.0f },
        { "a foreign document", holding ("<SOMETHING><PARAM id=\"ssl_hpfFreq\" value=\"120\"/></SOMETHING>"), 150.0f, 20.0f },
        { "the host's state cut in half",
          [] (const HostedFormat&, const juce::MemoryBlock& saved) { return juce::MemoryBlock (saved.getData(), saved.getSize() / 2); },
          150.0f, 20.0f },
        { "a plug-in block cut short",
          [] (const HostedFormat& format, const juce::MemoryBlock& saved)
          {
              const auto block = pluginBlockIn (format, saved);
              // A third of the plug-in block cuts it inside its text, placed in an intact host
              // container.
              return hostStateHolding (format, saved, juce::MemoryBlock (block.getData(), block.getSize() / 3));
          },
          150.0f, 20.0f },
        { "random bytes as the plug-in block",
          [] (const HostedFormat& format, const juce::MemoryBlock& saved)
          {
              juce::MemoryBlock noise (600);
              // Seeded noise gives the same 600 bytes on every run.
              std::mt19937 random (3);
              for (size_t i = 0; i < noise.getSize(); ++i)
                  noise[i] = (char) random();
              return hostStateHolding (format, saved, noise);
          },
          150.0f, 20.0f },
        { "text that is no state at all",
          [] (const HostedFormat&, const juce::MemoryBlock&) { return juce::MemoryBlock ("no state here", 13); },
          150.0f, 20.0f },
    };

    for (const auto* format : builtFormats())
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (format->name) + ": " + c.label);
            // Each case gets a fresh instance, so no damage from an earlier case carries over.
            auto plugin = runningPlugin (*format);
            ASSERT_NE (plugin, nullptr);
            setPlainValue (*format, *plugin, "ssl_hpfFreq", 150.0f);
            setPlainValue (*format, *plugin, "ds_range", 20.0f);
            // The block lets the LV2 plug-in take the values before its state is saved.
            runOneBlock (*plugin);

            juce::MemoryBlock saved;
            plugin->getStateInformation (saved);
            // Each case derives its damaged state from a state that was really saved, so only the
            // damage differs.
            const auto state = c.state (*format, saved);
            plugin->setStateInformation (state.getData(), (int) state.getSize());
            runOneBlock (*plugin);

            EXPECT_NEAR (plainValue (*format, *plugin, rowOf ("ssl_hpfFreq")), c.expectedHpf, 0.01f);
            EXPECT_NEAR (plainValue (*format, *plugin, rowOf ("ds_range")), c.expectedRange, 0.01f);
            EXPECT_TRUE (processesFiniteAudio (*plugin));
        }
    }
}

#endif

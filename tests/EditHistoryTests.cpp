/*
 * Tests the processor's undo history and its A/B comparison through the same calls an editor or
 * host makes. drag wraps value changes in a parameter gesture, which the history turns into one
 * step. Plain setValue calls and restored states make no step, and history.record groups whatever
 * it runs into a single step. The A/B tests also check which listener events a switch sends and
 * how both settings travel in the saved state. A further test checks that a restore on another
 * thread reaches onChange only on the thread that dispatches messages.
 */
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <thread>

using namespace testing_helpers;

namespace
{
/** What a knob drag or a typed value does: a gesture around one or more values. */
void drag (TovrinChannelStripProcessor& processor, const juce::String& id, std::initializer_list<float> values)
{
    auto& p = parameter (processor, id);
    p.beginChangeGesture();
    for (const auto value : values)
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    p.endChangeGesture();
}

juce::MemoryBlock stateOf (TovrinChannelStripProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

/** The order in which a parameter's listeners hear of gestures and values. */
struct EventLog : juce::AudioProcessorParameter::Listener
{
    // Only the order of events is kept, not which parameter or value they came from.
    std::vector<char> events; // 'b'egin, 'v'alue, 'e'nd
    void parameterValueChanged (int, float) override { events.push_back ('v'); }
    void parameterGestureChanged (int, bool starting) override { events.push_back (starting ? 'b' : 'e'); }
};
} // namespace

TEST (EditHistory, AWholeDragIsOneStepThatUndoesAndRedoes)
{
    TovrinChannelStripProcessor processor;
    auto& history = processor.editHistory;
    EXPECT_FALSE (history.canUndo());

    drag (processor, "ssl_lmfGain", { 1.0f, 3.0f, 6.0f });
    drag (processor, "ssl_lmfFreq", { 1200.0f });
    EXPECT_TRUE (history.canUndo());
    EXPECT_FALSE (history.canRedo());

    history.undo();
    // 600 Hz is where ssl_lmfFreq started, so the first undo takes back only the second drag.
    EXPECT_FLOAT_EQ (rawValue (processor, "ssl_lmfFreq"), 600.0f);
    EXPECT_FLOAT_EQ (rawValue (processor, "ssl_lmfGain"), 6.0f);
    history.undo();
    EXPECT_FLOAT_EQ (rawValue (processor, "ssl_lmfGain"), 0.0f) << "the whole drag, not its last move";
    EXPECT_FALSE (history.canUndo());

    history.redo();
    history.redo();
    EXPECT_FLOAT_EQ (rawValue (processor, "ssl_lmfGain"), 6.0f);
    // Redone through the normalised position, 1200 Hz may come back slightly off, hence the
    // tolerance.
    EXPECT_NEAR (rawValue (processor, "ssl_lmfFreq"), 1200.0f, 0.5f);
    EXPECT_FALSE (history.canRedo());

    // A new edit after an undo drops what could have been redone.
    history.undo();
    drag (processor, "ds_range", { 6.0f });
    EXPECT_FALSE (history.canRedo());
    history.undo();
    // Undoing the new edit restores ds_range to its starting 12 dB, and the frequency drag undone
    // before it stays undone.
    EXPECT_FLOAT_EQ (rawValue (processor, "ds_range"), 12.0f);
    EXPECT_FLOAT_EQ (rawValue (processor, "ssl_lmfFreq"), 600.0f);
}

TEST (EditHistory, ChangesWithoutAGestureAreNoEditsAndAnEditThatChangesNothingIsNoStep)
{
    TovrinChannelStripProcessor processor;
    auto& history = processor.editHistory;

    setValue (processor, "ssl_hfGain", 5.0f); // host automation
    auto state = stateOf (processor);
    // Restoring a state, like automation, changes values without a gesture and must leave the
    // history empty.
    processor.setStateInformation (state.getData(), (int) state.getSize());
    drag (processor, "ssl_hfGain", { 9.0f, 5.0f }); // back where it started
    EXPECT_FALSE (history.canUndo());
}

TEST (EditHistory, ARecordedActionIsOneStepHoweverManyParametersItChanges)
{
    TovrinChannelStripProcessor processor;
    auto& history = processor.editHistory;

    // The setValue calls outside a gesture and the drag inside one all land in the single recorded
    // step. The drag makes no step of its own, since canUndo is false after one undo.
    history.record ([&]
                    {
                        setValue (processor, "ssl_hpfFreq", 120.0f);
                        drag (processor, "fet_inputGain", { 10.0f });
                        setValue (processor, "hq", 1.0f);
                    });
    history.undo();
    EXPECT_FALSE (history.canUndo());
    EXPECT_FLOAT_EQ (rawValue (processor, "ssl_hpfFreq"), 20.0f);
    EXPECT_FLOAT_EQ (rawValue (processor, "fet_inputGain"), -4.0f);
    EXPECT_FLOAT_EQ (rawValue (processor, "hq"), 0.0f);
}

TEST (EditHistory, KeepsTheNewestStepsUpToItsCapacity)
{
    TovrinChannelStripProcessor processor;
    auto& history = processor.editHistory;

    // With capacity + 5 drags, step k setting k/1000, the five oldest steps are dropped. Undoing
    // everything left therefore stops at the value from before step 6, which is 0.005.
    for (size_t i = 0; i < EditHistory::capacity + 5; ++i)
        drag (processor, "ms_mix", { (float) (i + 1) / 1000.0f });

    size_t undone = 0;
    while (history.canUndo())
    {
        history.undo();
        ++undone;
    }
    EXPECT_EQ (undone, EditHistory::capacity);
    EXPECT_NEAR (rawValue (processor, "ms_mix"), 0.005f, 1e-6f) << "the value before the oldest step kept";
}

TEST (ABComparison, SwitchingKeepsEachSettingAndTheHostHearsOneChange)
{
    TovrinChannelStripProcessor processor;
    auto& ab = processor.abComparison;
    EXPECT_EQ (ab.getActive(), ABComparison::Slot::a);

    setValue (processor, "ssl_lfGain", 4.0f);
    setValue (processor, "hq", 1.0f);

    EventLog log;
    for (auto* p : processor.getParameters())
        p->addListener (&log);
    ab.switchTo (ABComparison::Slot::b);
    for (auto* p : processor.getParameters())
        p->removeListener (&log);

    EXPECT_EQ (ab.getActive(), ABComparison::Slot::b);
    EXPECT_FLOAT_EQ (rawValue (processor, "ssl_lfGain"), 0.0f) << "B starts as the defaults";
    EXPECT_FLOAT_EQ (rawValue (processor, "hq"), 0.0f);
    // Only ssl_lfGain and hq differ between the slots, so each event comes twice; parameters whose
    // value stays the same send nothing.
    const std::vector<char> oneChange { 'b', 'b', 'v', 'v', 'e', 'e' };
    EXPECT_EQ (log.events, oneChange) << "every gesture open while the values change";

    setValue (processor, "ds_threshold", -30.0f);
    ab.switchTo (ABComparison::Slot::a);
    EXPECT_FLOAT_EQ (rawValue (processor, "ssl_lfGain"), 4.0f);
    EXPECT_FLOAT_EQ (rawValue (processor, "hq"), 1.0f);
    // ds_threshold was changed only in B, so A still has the -48 dB it started with.
    EXPECT_FLOAT_EQ (rawValue (processor, "ds_threshold"), -48.0f);

    // Overwrites the inactive slot with the settings of the active one.
    ab.copyToOther();
    ab.switchTo (ABComparison::Slot::b);
    EXPECT_FLOAT_EQ (rawValue (processor, "ssl_lfGain"), 4.0f) << "B is now a copy of A";
    EXPECT_FLOAT_EQ (rawValue (processor, "ds_threshold"), -48.0f);
}

TEST (ABComparison, SwitchesAndCopiesAreStepsOfTheHistory)
{
    TovrinChannelStripProcessor processor;
    auto& ab = processor.abComparison;
    auto& history = processor.editHistory;

    drag (processor, "ssl_lfGain", { 4.0f });
    history.record ([&] { ab.switchTo (ABComparison::Slot::b); });
    drag (processor, "ssl_lfGain", { -2.0f });
    // Copying from B overwrites A with B's -2 dB, which the undo below must take back.
    history.record ([&] { ab.copyToOther(); });

    history.undo(); // the copy
    history.undo(); // the drag in B
    history.undo(); // the switch
    EXPECT_EQ (ab.getActive(), ABComparison::Slot::a);
    EXPECT_FLOAT_EQ (rawValue (processor, "ssl_lfGain"), 4.0f);

    // Two redos bring back the switch and the drag in B, but not the copy.
    history.redo();
    history.redo();
    EXPECT_EQ (ab.getActive(), ABComparison::Slot::b);
    EXPECT_FLOAT_EQ (rawValue (processor, "ssl_lfGain"), -2.0f);
    history.record ([&] { ab.switchTo (ABComparison::Slot::a); });
    EXPECT_FLOAT_EQ (rawValue (processor, "ssl_lfGain"), 4.0f) << "the copy was undone: A is still A";
}

TEST (ABComparison, BothSettingsTravelInTheStateAndAStateWithoutBOpensWithBEqualA)
{
    TovrinChannelStripProcessor source;
    setValue (source, "ssl_hmfGain", 7.0f);
    source.abComparison.switchTo (ABComparison::Slot::b);
    setValue (source, "ssl_hmfGain", -3.0f);
    const auto state = stateOf (source);

    TovrinChannelStripProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (restored.abComparison.getActive(), ABComparison::Slot::b);
    EXPECT_FLOAT_EQ (rawValue (restored, "ssl_hmfGain"), -3.0f);
    restored.abComparison.switchTo (ABComparison::Slot::a);
    EXPECT_FLOAT_EQ (rawValue (restored, "ssl_hmfGain"), 7.0f);

    // A version without A/B reads the parameters at the top level: the setting in use.
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    // The top-level parameters hold the active slot B's -3 dB, not A's 7.
    EXPECT_FLOAT_EQ ((float) xml->getChildByAttribute ("id", "ssl_hmfGain")->getDoubleAttribute ("value"), -3.0f);

    // A state without the other setting: A in use, B a copy of it.
    xml->removeChildElement (xml->getChildByName (ABComparison::elementTag), true);
    juce::MemoryBlock older;
    juce::AudioProcessor::copyXmlToBinary (*xml, older);
    restored.setStateInformation (older.getData(), (int) older.getSize());
    EXPECT_EQ (restored.abComparison.getActive(), ABComparison::Slot::a);
    restored.abComparison.switchTo (ABComparison::Slot::b);
    // B opened as a copy of A, so it has the -3 dB that was in use.
    EXPECT_FLOAT_EQ (rawValue (restored, "ssl_hmfGain"), -3.0f);

    // The comparison never enters the parameter tree, so presets do not carry it.
    EXPECT_FALSE (restored.apvts.copyState().getChildWithName (ABComparison::elementTag).isValid());
}

namespace juce::detail
{
// A JUCE internal, declared here so the test can dispatch pending messages itself, one at a time.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

TEST (ABComparison, AStateRestoredOnAnotherThreadIsToldOnTheMessageThread)
{
    TovrinChannelStripProcessor source;
    source.abComparison.switchTo (ABComparison::Slot::b);
    const auto state = stateOf (source);

    TovrinChannelStripProcessor restored;
    int calls = 0;
    std::thread::id calledOn;
    restored.abComparison.onChange = [&]
    {
        ++calls;
        calledOn = std::this_thread::get_id();
    };

    // The restore runs and finishes on a separate thread standing in for a host's, before any
    // message is dispatched.
    std::thread host ([&] { restored.setStateInformation (state.getData(), (int) state.getSize()); });
    host.join();
    EXPECT_EQ (calls, 0) << "not on the host's thread";
    // The slot changes at once; only the onChange notice waits for the message queue.
    EXPECT_EQ (restored.abComparison.getActive(), ABComparison::Slot::b);

    // Dispatches pending messages until onChange has run, sleeping 5 ms whenever none is waiting,
    // for at most 100 tries.
    for (int i = 0; i < 100 && calls == 0; ++i)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (5);
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (calledOn, std::this_thread::get_id());
    // Cleared so the callback, which captures this test's locals, cannot run after they are gone.
    restored.abComparison.onChange = nullptr;
}

// The factory presets: written once into the presets folder, never over the user's files, and
// each doing on a test signal what its purpose says.
#include "state/FactoryPresets.h"
#include "support/ExpectedParameters.h"
#include "support/ProcessorHelpers.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <functional>

using namespace testing_helpers;

namespace
{
constexpr double rate = 48000.0;

const factory_presets::Preset& presetNamed (const juce::String& name)
{
    const auto& all = factory_presets::all();
    return *std::find_if (all.begin(), all.end(), [&name] (const auto& preset) { return name == preset.name; });
}

/** A fresh processor with the preset's settings, the given changes on top, prepared at 48 kHz. */
std::unique_ptr<TovrinChannelStripProcessor> withPreset (const char* name,
                                                         std::initializer_list<std::pair<const char*, float>> changes = {})
{
    auto processor = std::make_unique<TovrinChannelStripProcessor>();
    processor->apvts.replaceState (factory_presets::stateOf (presetNamed (name), processor->apvts.copyState()));
    for (const auto& [id, value] : changes)
        setValue (*processor, id, value);
    processor->prepareToPlay (rate, 512);
    return processor;
}

void processInBlocks (TovrinChannelStripProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < buffer.getNumSamples(); start += 512)
    {
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start,
                                        std::min (512, buffer.getNumSamples() - start));
        processor.processBlock (block, midi);
    }
}

/** The output of one second of a stereo sine at the level, after the preset. */
juce::AudioBuffer<float> render (TovrinChannelStripProcessor& processor, double frequency, float levelDb)
{
    auto buffer = signals::sine (2, (int) rate, frequency, rate, juce::Decibels::decibelsToGain (levelDb));
    processInBlocks (processor, buffer);
    return buffer;
}

/** RMS of the second half in dBFS, once filters and envelopes have settled. */
double settledDb (const juce::AudioBuffer<float>& buffer)
{
    const auto half = buffer.getNumSamples() / 2;
    return juce::Decibels::gainToDecibels ((double) buffer.getRMSLevel (0, half, half), -200.0);
}

/** The preset's gain for a sine, in dB. */
double gainDb (const char* preset, double frequency, float levelDb = -40.0f)
{
    auto processor = withPreset (preset);
    return settledDb (render (*processor, frequency, levelDb)) - (levelDb - 3.0103);
}

/** How much a change on top of the preset moves a sine's level, in dB. */
double changeDb (const char* preset, std::pair<const char*, float> change, double frequency, float levelDb)
{
    auto withChange = withPreset (preset, { change });
    auto without = withPreset (preset);
    return settledDb (render (*without, frequency, levelDb)) - settledDb (render (*withChange, frequency, levelDb));
}

/** How far the preset's output lies from the same preset with a switch changed, relative to its level. */
double differenceDb (const char* preset, std::pair<const char*, float> change, double frequency)
{
    auto a = withPreset (preset);
    auto b = withPreset (preset, { change });
    auto outA = render (*a, frequency, -12.0f);
    const auto outB = render (*b, frequency, -12.0f);
    const auto level = settledDb (outA);
    outA.addFrom (0, 0, outB, 0, 0, outA.getNumSamples(), -1.0f);
    outA.addFrom (1, 0, outB, 1, 0, outA.getNumSamples(), -1.0f);
    return settledDb (outA) - level;
}
} // namespace

TEST (FactoryPresets, EachLoadsStaysFiniteAndDoesWhatItsPurposeSays)
{
    struct Case
    {
        const char* name;
        const char* claim;
        std::function<double()> measure;
        double low, high; // the measure's bounds
    };
    const Case cases[] = {
        { "Vocal - Gentle", "40 Hz rumble at least 6 dB below 1 kHz",
          [] { return gainDb ("Vocal - Gentle", 40.0) - gainDb ("Vocal - Gentle", 1000.0); }, -100.0, -6.0 },
        { "Vocal - Upfront De-essed", "a 9 kHz sibilant tone at least 3 dB lower for the de-esser",
          [] { return changeDb ("Vocal - Upfront De-essed", { "ds_bypass", 1.0f }, 9000.0, -12.0f); }, -100.0, -3.0 },
        { "Vocal - Upfront De-essed", "a 300 Hz tone within 1 dB of the de-esser's absence",
          [] { return changeDb ("Vocal - Upfront De-essed", { "ds_bypass", 1.0f }, 300.0, -12.0f); }, -1.0, 1.0 },
        { "Spoken Voice", "50 Hz hum at least 10 dB below 1 kHz",
          [] { return gainDb ("Spoken Voice", 50.0) - gainDb ("Spoken Voice", 1000.0); }, -100.0, -10.0 },
        { "Kick", "60 Hz at least 6 dB above the boxy 350 Hz",
          [] { return gainDb ("Kick", 60.0) - gainDb ("Kick", 350.0); }, 6.0, 100.0 },
        { "Snare", "the 5 kHz crack at least 2 dB above 1 kHz",
          [] { return gainDb ("Snare", 5000.0) - gainDb ("Snare", 1000.0); }, 2.0, 100.0 },
        { "Bass DI", "15 kHz string noise at least 10 dB below 100 Hz",
          [] { return gainDb ("Bass DI", 15000.0) - gainDb ("Bass DI", 100.0); }, -100.0, -10.0 },
        { "Acoustic Guitar", "the 250 Hz boom at least 2 dB below 1 kHz",
          [] { return gainDb ("Acoustic Guitar", 250.0) - gainDb ("Acoustic Guitar", 1000.0); }, -100.0, -2.0 },
        { "Drum Bus", "20 dB more input gives at most 12 dB more output",
          [] { return gainDb ("Drum Bus", 1000.0, -10.0f) + 20.0 - gainDb ("Drum Bus", 1000.0, -30.0f); }, 0.0, 12.0 },
        { "Backing Vocals - Wide", "MicroShift adds a detuned share no weaker than -20 dB",
          [] { return differenceDb ("Backing Vocals - Wide", { "ms_bypass", 1.0f }, 440.0); }, -20.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + ": " + c.claim);
        const auto measured = c.measure();
        EXPECT_GE (measured, c.low);
        EXPECT_LE (measured, c.high);
    }

    for (const auto& preset : factory_presets::all())
    {
        auto processor = withPreset (preset.name);
        auto noise = signals::noise (2, (int) rate, 3, 1.0f);
        processInBlocks (*processor, noise);
        EXPECT_TRUE (signals::allFinite (noise)) << preset.name;
    }
}

TEST (FactoryPresets, AreWrittenOnceNeverOverTheUsersFilesAndStayDeleted)
{
    juce::File folder;
    {
        TovrinChannelStripProcessor probe;
        folder = probe.getPresetsFolder();
    }
    folder.getParentDirectory().deleteRecursively();
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("Kick.xml").replaceWithText ("the user's own kick"));

    {
        TovrinChannelStripProcessor first;
        auto expected = juce::StringArray { "Default" };
        for (const auto& preset : factory_presets::all())
            expected.add (preset.name);
        expected.sort (true);
        expected.move (expected.indexOf ("Default"), 0);
        EXPECT_EQ (first.presets.getNames(), expected);
    }
    EXPECT_EQ (folder.getChildFile ("Kick.xml").loadFileAsString(), "the user's own kick");

    // Each loads from its file, and holds the defaults with its own settings.
    {
        TovrinChannelStripProcessor loader;
        for (const auto& preset : factory_presets::all())
            if (juce::String (preset.name) != "Kick")
                EXPECT_TRUE (loader.presets.load (preset.name)) << preset.name;
        EXPECT_NEAR (rawValue (loader, "ms_mix"), 0.35f, 1.0e-6f); // the last one's
    }
    const auto snare = juce::parseXML (folder.getChildFile ("Snare.xml"));
    ASSERT_NE (snare, nullptr);
    EXPECT_EQ (snare->getNumChildElements(), (int) std::size (expected::parameters));
    EXPECT_EQ (snare->getChildByAttribute ("id", "ssl_hmfFreq")->getDoubleAttribute ("value"), 5000.0);
    EXPECT_EQ (snare->getChildByAttribute ("id", "ds_range")->getDoubleAttribute ("value"), 12.0);

    // Deleted by the user, a factory preset does not come back; changed, it stays changed.
    ASSERT_TRUE (folder.getChildFile ("Snare.xml").deleteFile());
    ASSERT_TRUE (folder.getChildFile ("Drum Bus.xml").replaceWithText ("changed"));
    {
        TovrinChannelStripProcessor later;
        EXPECT_FALSE (later.presets.getNames().contains ("Snare"));
    }
    EXPECT_FALSE (folder.getChildFile ("Snare.xml").exists());
    EXPECT_EQ (folder.getChildFile ("Drum Bus.xml").loadFileAsString(), "changed");
}

// A host's own preset menu lists "Default" and the factory presets as programs; choosing one
// sets every parameter as loading the preset's file from the editor's preset bar does, and a
// host state keeps the choice.
TEST (FactoryPresets, AreTheProgramsAHostListsAndLoadLikeTheirFiles)
{
    TovrinChannelStripProcessor processor;
    emptyPresetsFolder (processor);
    factory_presets::installedRecord (processor.getPresetsFolder()).deleteFile();
    processor.presets.writeMissingPresets();

    ASSERT_EQ (processor.getNumPrograms(), 1 + (int) factory_presets::all().size());
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.getProgramName (processor.getNumPrograms()), "");

    TovrinChannelStripProcessor fromFile;
    for (int program = processor.getNumPrograms() - 1; program >= 0; --program)
    {
        const auto name = processor.getProgramName (program);
        if (program > 0)
            EXPECT_EQ (name, factory_presets::all()[(size_t) program - 1].name);

        setValue (processor, "ssl_lfGain", 7.0f);
        setValue (processor, "hq", 1.0f);
        processor.setCurrentProgram (program);
        EXPECT_EQ (processor.getCurrentProgram(), program);
        ASSERT_TRUE (fromFile.presets.load (name)) << name;
        for (auto* parameter : processor.getParameters())
        {
            auto* ranged = static_cast<juce::RangedAudioParameter*> (parameter);
            EXPECT_EQ (rawValue (processor, ranged->paramID), rawValue (fromFile, ranged->paramID)) << name << ": " << ranged->paramID;
        }

        juce::MemoryBlock state;
        processor.getStateInformation (state);
        TovrinChannelStripProcessor restored;
        restored.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (restored.getCurrentProgram(), program) << name;
    }

    // A program outside the list changes nothing.
    setValue (processor, "ssl_lfGain", 7.0f);
    processor.setCurrentProgram (processor.getNumPrograms());
    processor.setCurrentProgram (-1);
    EXPECT_EQ (rawValue (processor, "ssl_lfGain"), 7.0f);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
}

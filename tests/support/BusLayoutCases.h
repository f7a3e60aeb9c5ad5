#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** Bus layouts offered to the plug-in, and whether it accepts each: only matching mono or
    stereo, with a key off, mono or stereo. */
struct BusLayoutCase
{
    const char* label;
    juce::AudioChannelSet in, out;
    bool accepted;
    /** The key's bus, the second input; disabled unless given. */
    juce::AudioChannelSet key = juce::AudioChannelSet::disabled();

    juce::AudioProcessor::BusesLayout layout() const
    {
        juce::AudioProcessor::BusesLayout result;
        result.inputBuses.add (in);
        result.inputBuses.add (key);
        result.outputBuses.add (out);
        return result;
    }
};

/** The layout the plug-in runs with: one bus of channels (1 or 2) in and the same out. */
inline juce::AudioProcessor::BusesLayout matchingLayout (int channels)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    return BusLayoutCase { "", set, set, true }.layout();
}

/** The cases; withEmptyBuses adds layouts with a bus of no channels, which only the processor
    itself is asked about. */
inline std::vector<BusLayoutCase> busLayoutCases (bool withEmptyBuses)
{
    using Set = juce::AudioChannelSet;
    std::vector<BusLayoutCase> cases {
        { "stereo > stereo", Set::stereo(), Set::stereo(), true },
        { "mono > mono", Set::mono(), Set::mono(), true },
        { "mono > stereo", Set::mono(), Set::stereo(), false },
        { "stereo > mono", Set::stereo(), Set::mono(), false },
        { "5.1 > 5.1", Set::create5point1(), Set::create5point1(), false },
        { "stereo > stereo, mono key", Set::stereo(), Set::stereo(), true, Set::mono() },
        { "stereo > stereo, stereo key", Set::stereo(), Set::stereo(), true, Set::stereo() },
        { "mono > mono, stereo key", Set::mono(), Set::mono(), true, Set::stereo() },
        { "mono > mono, mono key", Set::mono(), Set::mono(), true, Set::mono() },
        { "stereo > stereo, 5.1 key", Set::stereo(), Set::stereo(), false, Set::create5point1() },
        { "mono > stereo, stereo key", Set::mono(), Set::stereo(), false, Set::stereo() },
    };
    if (withEmptyBuses)
    {
        cases.push_back ({ "none > stereo", Set(), Set::stereo(), false });
        cases.push_back ({ "stereo > none", Set::stereo(), Set(), false });
        cases.push_back ({ "none > none", Set(), Set(), false });
    }
    return cases;
}

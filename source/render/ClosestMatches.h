#pragma once

#include <juce_core/juce_core.h>

/** The candidates closest to what was typed, for a "did you mean": those a few edits away
    (ignoring case), or that contain it; the nearest first, at most three. */
juce::StringArray closestMatches (const juce::String& typed, const juce::StringArray& candidates);

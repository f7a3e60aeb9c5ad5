#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The state document, as the host's state block and preset files carry it. */
namespace state_document
{
/** Parses text that should be UTF-8 as XML, up to numBytes or its first zero byte. Text that
    is not well-formed UTF-8 gives nothing: JUCE's parser can step over the end of a malformed
    multi-byte sequence. */
std::unique_ptr<juce::XmlElement> parse (const char* text, int numBytes);

/** Writes the tree as the document to file, replacing it whole or not at all; false when
    nothing was written. */
bool write (const juce::ValueTree& tree, const juce::File& file);

/** Replaces the parameter tree with the document when its root names the tree's type,
    compared ignoring case; otherwise changes nothing and returns false. */
bool replaceState (juce::AudioProcessorValueTreeState& state, const juce::XmlElement& document);
} // namespace state_document

#pragma once

#include <juce_graphics/juce_graphics.h>

/** The editor's colours that more than one component draws with. */
namespace palette
{
/** A section panel's body. The meters paint it behind themselves, being opaque, so both must
    use this one. */
inline const juce::Colour panel { 0xFF2A2C30 };
/** The dark well of a meter, knob or plot. */
inline const juce::Colour well { 0xFF101113 };
inline const juce::Colour outline { 0xFF3A3D44 };
/** Texts, icons and light strokes. */
inline const juce::Colour light { 0xFFD8DADF };
/** Scale marks' labels. */
inline const juce::Colour scale { 0x99D8DADF };
/** The amber accent: the compressor's title, meter and key curve among others. */
inline const juce::Colour accent { 0xFFE0A13A };
} // namespace palette

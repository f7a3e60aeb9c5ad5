#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The block measurements that the editor's meters show. */
namespace metering
{
constexpr float floorDb = -60.0f;

/** Largest magnitude over all channels in dBFS, floored at -60; -60 without a scan when the
    buffer is flagged as cleared or has no channels. No upper clamp. */
float peakDb (const juce::AudioBuffer<float>& buffer);

/** RMS over all channels together in dBFS, floored at -60; squares summed in double. */
float rmsDb (const juce::AudioBuffer<float>& buffer);

/** Correlation of channels 0 and 1 in [-1, 1]: 1 for fewer than two channels, 0 when either
    channel is silent or the block is empty. */
float correlation (const juce::AudioBuffer<float>& buffer);

/** What correlation() gives for a block of silence with that many channels. */
constexpr float correlationOfSilence (int numChannels) noexcept { return numChannels < 2 ? 1.0f : 0.0f; }

/** True when every sample of every channel is zero (of either sign); false for NaNs. */
bool isSilent (const juce::AudioBuffer<float>& buffer) noexcept;
} // namespace metering

/*
 * Feeds each block to two meters: libebur128 for integrated loudness, which needs the channels
 * interleaved, and TruePeakMeter for the peak. If libebur128 cannot be set up, state stays null:
 * loudness then reads minus infinity while the true peak is still measured.
 */
#include "LoudnessMeter.h"

LoudnessMeter::LoudnessMeter (int numChannels, double sampleRate, bool dualMono)
    : state (ebur128_init ((unsigned int) numChannels, (unsigned long) sampleRate, EBUR128_MODE_I)),
      channels (numChannels),
      truePeak (numChannels, sampleRate)
{
    // Only a signal of exactly one channel is marked as dual mono.
    if (state != nullptr && dualMono && numChannels == 1)
        ebur128_set_channel (state, 0, EBUR128_DUAL_MONO);
}

LoudnessMeter::~LoudnessMeter()
{
    if (state != nullptr)
        ebur128_destroy (&state);
}

void LoudnessMeter::add (const juce::AudioBuffer<float>& buffer, int start, int numFrames)
{
    // libebur128 refuses very low and very high rates; the true peak is measured at any.
    truePeak.add (buffer, start, numFrames);
    if (state == nullptr || numFrames <= 0)
        return;

    // Frame by frame, then channel by channel: with two channels, the left sample of frame 3 goes
    // to index 6 and the right to index 7.
    interleaved.resize ((size_t) (numFrames * channels));
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numFrames; ++i)
            interleaved[(size_t) (i * channels + ch)] = buffer.getSample (ch, start + i);
    ebur128_add_frames_float (state, interleaved.data(), (size_t) numFrames);
}

double LoudnessMeter::integratedLufs() const
{
    // The value stays minus infinity when there is no state, or when libebur128 leaves it
    // untouched.
    double loudness = -HUGE_VAL;
    if (state != nullptr)
        ebur128_loudness_global (state, &loudness);
    return loudness;
}

double LoudnessMeter::truePeakDb() const
{
    // A peak of 0.5 gives 20 × log10 0.5, about -6.0 dBTP. A peak of zero gives minus infinity.
    return truePeak.peak() > 0.0f ? 20.0 * std::log10 ((double) truePeak.peak()) : -HUGE_VAL;
}

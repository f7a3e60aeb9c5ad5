#include "LoudnessMeter.h"

LoudnessMeter::LoudnessMeter (int numChannels, double sampleRate)
    : state (ebur128_init ((unsigned int) numChannels, (unsigned long) sampleRate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK)),
      channels (numChannels)
{
}

LoudnessMeter::~LoudnessMeter()
{
    if (state != nullptr)
        ebur128_destroy (&state);
}

void LoudnessMeter::add (const juce::AudioBuffer<float>& buffer, int start, int numFrames)
{
    if (state == nullptr || numFrames <= 0)
        return;

    interleaved.resize ((size_t) (numFrames * channels));
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numFrames; ++i)
            interleaved[(size_t) (i * channels + ch)] = buffer.getSample (ch, start + i);
    ebur128_add_frames_float (state, interleaved.data(), (size_t) numFrames);
}

double LoudnessMeter::integratedLufs() const
{
    double loudness = -HUGE_VAL;
    if (state != nullptr)
        ebur128_loudness_global (state, &loudness);
    return loudness;
}

double LoudnessMeter::truePeakDb() const
{
    double peak = 0.0;
    for (int ch = 0; state != nullptr && ch < channels; ++ch)
    {
        double channelPeak = 0.0;
        if (ebur128_true_peak (state, (unsigned int) ch, &channelPeak) == EBUR128_SUCCESS)
            peak = std::max (peak, channelPeak);
    }
    return peak > 0.0 ? 20.0 * std::log10 (peak) : -HUGE_VAL;
}

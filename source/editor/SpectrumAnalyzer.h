#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

/** The spectrum of a signal as the response view shows it, on the message thread.

    A 4096-point FFT (85 ms at 48 kHz, bins 11.7 Hz apart: a kick's fundamental and a voice's
    harmonics stand apart) of the newest samples under a Hann window, read into bands of a
    24th of an octave from 20 Hz to 20 kHz, each the loudest bin within it. The levels rise
    quickly and fall by 30 dB a second at 30 frames a second, so a voice's formants stay
    readable between syllables and a kick's decay shows. */
class SpectrumAnalyzer
{
public:
    static constexpr int fftOrder = 12;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numBands = 240;
    static constexpr double lowestFrequency = 20.0, highestFrequency = 20000.0;
    static constexpr float floorDb = -120.0f;

    SpectrumAnalyzer();

    /** The centre frequency of a band. */
    static double bandFrequency (int band) noexcept;

    /** Takes the newest samples; only the last fftSize count. */
    void addSamples (const float* samples, int numSamples) noexcept;

    /** One frame: the spectrum of the newest samples, and the shown levels moved towards it. */
    void update (double sampleRate) noexcept;

    /** Forgets the samples and drops every level to the floor. */
    void reset() noexcept;

    /** Each band's shown level in dBFS: a full-scale sine reads 0 dB. */
    const std::array<float, numBands>& levels() const noexcept { return shown; }

private:
    juce::dsp::FFT fft { fftOrder };
    std::vector<float> window, history, work;
    int writeIndex = 0;
    std::array<float, numBands> shown {};
};

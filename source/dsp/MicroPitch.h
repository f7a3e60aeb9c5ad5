#pragma once

#include "DspCommon.h"

#include <array>
#include <vector>

/** "MicroShift": mixes two copies of the signal, pitch-shifted by +15 and -15 cents with
    swept delay lines, low-passed at 3 kHz, into the dry signal. */
class MicroPitch
{
public:
    static constexpr double lineSeconds = 0.15;
    static constexpr int lineGuardSamples = 16;
    static constexpr double sweepSeconds = 0.025;
    static constexpr float upRatio = 1.008702f;      // 2^(15/1200)
    static constexpr float downRatio = 0.99137306f;  // 2^(-15/1200)
    static constexpr float wetCutoffHz = 3000.0f;
    static constexpr double mixRampSeconds = 0.02;

    /** One channel slot of one voice: a delay line read by two crossfaded, swept taps. */
    struct Line
    {
        std::vector<float> buffer;
        int size = 0;
        int writeIndex = 0;
        float phase = 0.0f;
        float delaySamples = 1000.0f;
        float ratio = 1.0f;

        /** How far the taps' phase moves per sample. */
        float phaseStep() const noexcept { return (1.0f - ratio) / delaySamples; }

        /** The phase after count samples from phase, bit for bit what count single steps
            (an addition of step, then the wrap into [0, 1)) give, in a few operations. */
        static float phaseAfter (float phase, float step, size_t count) noexcept;

        /** Writes x, returns the windowed sum of the two taps, and moves the phase on by step,
            which is phaseStep(), worked out once per block. */
        float process (float x, float step) noexcept;

        /** The same as process for each of n samples, at most a chunk, with the taps read in
            vector lanes; output is an aligned chunk and gets the n results. */
        void processChunk (const float* input, float* output, size_t n, float step) noexcept;
    };

    struct Voice
    {
        std::array<Line, 2> lines; // line 0 serves the first channel, line 1 every other
    };

    void prepare (const juce::dsp::ProcessSpec& spec);
    void process (juce::dsp::AudioBlock<float>& block);

    /** True when bypassed, or when the mix has reached its target and every line holds only
        samples below dsp_common::settledLevel. Reads the lines. */
    bool hasSettled() const noexcept;

    /** Clears the lines and the wet filters, which hasSettled() found decayed; when bypassed,
        they stay as they were left. */
    void clearSettledState() noexcept;

    /** True when bypassed, or when nothing was processed since clearSettledState() and the
        mix rests: a check without reading the lines. */
    bool staysSettled() const noexcept;

    /** Moves the lines on over numSamples of silence in cleared lines, exactly as process()
        would: the write positions, and the taps' phases to where its additions would leave
        them. */
    void skipSilence (size_t numChannels, size_t numSamples) noexcept;

    std::array<Voice, 2> voices; // voice 0 shifts up, voice 1 down
    std::array<juce::dsp::IIR::Filter<float>, 2> wetFilters;
    juce::dsp::IIR::Coefficients<float>::Ptr wetFilterCoefficients;
    double sampleRate = 44100.0;
    float mix = 0.5f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> mixSmoothed;
    bool bypass = false;
    bool constPowerMix = false;

private:
    /** How many line slots the channels use: the first channel its own, the others one more. */
    static size_t slotsFor (size_t numChannels) noexcept { return std::min<size_t> (numChannels, 2); }

    bool linesCleared = false;
};

#pragma once

#include "AnalogMatch.h"
#include "DspCommon.h"
#include "StateVariableFilter.h"

/** The console section: trims, polarity, phase-rotation all-pass, high- and low-pass
    filters and a four-band equaliser with automatic compensation of its boosts. */
class SSLStrip
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Recomputes the coefficients of all seven filter stages from the settings; the
        stages keep their state. With highQuality, the bands and the low-pass are the designs
        that follow their analogue prototypes up to 20 kHz, and the all-pass has the
        prototype's poles; otherwise the cookbook and Butterworth designs. A matched design is
        made again only when its own stage's settings or the sample rate changed. */
    void updateFilters();

    /** Aims the input trim at inputGain, and the output trim at outputGain plus the
        auto-gain compensation. */
    void updateGains();

    void process (juce::dsp::AudioBlock<float>& block);

    /** Clears the filter stages' state, as prepare does; coefficients and trims stay. */
    void resetFilterState() noexcept;

    /** True when the trims have reached their targets and every stage that process() runs
        holds a state below dsp_common::settledLevel. */
    bool hasSettled() noexcept;

    /** Clears the state of the stages that process() runs, which hasSettled() found
        decayed; switched-off stages keep theirs. */
    void clearSettledState() noexcept;

    /** The compensation that auto-gain adds to the output trim: half of every boost, negated. */
    float autoGainDb() const noexcept;

    /** Whether process() runs the stage (one of this strip's seven) with the current settings. */
    bool isRunning (const StateVariableFilter& stage) const noexcept;

    /** The gain in dB at a frequency of the filters and bands that process() runs, with their
        current coefficients, plus the auto-gain compensation; the trims are left out. */
    double responseDb (double frequency) const noexcept;

    float hpfFreq = 20.0f;
    float lpfFreq = 22000.0f;
    bool hpfOn = false;
    bool lpfOn = false;
    bool phaseInvert = false;
    bool phaseRotateOn = true;
    float phaseFreq = 200.0f;
    float lfGain = 0.0f;
    float lfFreq = 200.0f;
    bool lfBell = false;
    float lmfGain = 0.0f;
    float lmfFreq = 600.0f;
    float lmfQ = 1.0f;
    float hmfGain = 0.0f;
    float hmfFreq = 3000.0f;
    float hmfQ = 1.0f;
    float hfGain = 0.0f;
    float hfFreq = 8000.0f;
    bool hfBell = false;
    bool eqOn = true;
    float inputGain = 0.0f;
    float outputGain = 0.0f;
    bool eqAutoGain = false;
    bool highQuality = false;

    double sampleRate = 44100.0;

    StateVariableFilter hpfFilter, lpfFilter, phaseRotateFilter, lfFilter, lmfFilter, hmfFilter, hfFilter;

    juce::dsp::Gain<float> inputGainStage, outputGainStage;

private:
    /** What a stage's matched design was last made for. A design takes microseconds, so moving
        one setting redesigns only its own stage. */
    struct MatchedDesign
    {
        analog_match::Prototype prototype {};
        double sampleRate = 0.0;
    };

    std::array<StateVariableFilter*, 7> filterStages() noexcept;

    /** Fills stages with the stages switched in, in their processing order; returns how many. */
    int runningStages (StateVariableFilter* (&stages)[7]) noexcept;

    MatchedDesign lpfDesign, lfDesign, lmfDesign, hmfDesign, hfDesign;
};

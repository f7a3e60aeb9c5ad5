/*
 * Keeps a console strip of its own in step with the processor's parameters and sample rate, so the
 * editor can read filter responses without touching the audio's strip. stageDb() maps a stage to
 * its filter and reads that filter's magnitude.
 */
#include "ResponseCurve.h"

ResponseCurve::ResponseCurve (const TovrinChannelStripProcessor& p) : processor (p)
{
    update();
}

void ResponseCurve::update()
{
    const auto rate = processor.getSampleRate() > 0.0 ? processor.getSampleRate() : defaultSampleRate;
    const auto rateChanged = ! juce::exactlyEqual (strip.sampleRate, rate);
    // The rate is stored before any redesign so that new coefficients use it.
    strip.sampleRate = rate;

    if (processor.writeConsoleSettings (strip) || rateChanged)
        strip.updateFilters();
}

const StateVariableFilter& ResponseCurve::filterOf (Stage stage) const noexcept
{
    switch (stage)
    {
        case Stage::hpf: return strip.hpfFilter;
        case Stage::lf:  return strip.lfFilter;
        case Stage::lmf: return strip.lmfFilter;
        case Stage::hmf: return strip.hmfFilter;
        case Stage::hf:  return strip.hfFilter;
        case Stage::lpf: return strip.lpfFilter;
    }
    return strip.hpfFilter;
}

bool ResponseCurve::isRunning (Stage stage) const noexcept { return strip.isRunning (filterOf (stage)); }

double ResponseCurve::stageDb (Stage stage, double frequency) const noexcept
{
    return isRunning (stage) ? filterOf (stage).coefficients.magnitudeDb (frequency, strip.sampleRate) : 0.0;
}

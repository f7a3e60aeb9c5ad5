/*
 * Runs the console strip: the input trim, an optional polarity flip, then the switched-in filter
 * stages in series, then the output trim. The settings are plain public fields. updateFilters and
 * updateGains turn them into coefficients and trim targets, so they must be called after a setting
 * changes, and after prepare has stored the sample rate. isRunning decides for each stage whether
 * process runs it, and the same decision drives the response curve, the settled check and the
 * clearing of decayed state. In high-quality mode each stage remembers what its matched design was
 * made for.
 */
#include "SSLStrip.h"

namespace
{
// Used as Q for both shelves, and also for the LF and HF bands in their bell mode.
constexpr float shelfQ = 0.7f;
} // namespace

void SSLStrip::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;

    for (auto* stage : filterStages())
        stage->prepare ((int) spec.numChannels);

    inputGainStage.prepare (spec);
    outputGainStage.prepare (spec);
    // Both trims ramp over the shared duration, so gain changes and auto-gain changes glide.
    inputGainStage.setRampDurationSeconds (dsp_common::trimRampSeconds);
    outputGainStage.setRampDurationSeconds (dsp_common::trimRampSeconds);

    // The coefficients depend on the sample rate stored just above.
    updateFilters();
}

std::array<StateVariableFilter*, 7> SSLStrip::filterStages() noexcept
{
    // Lists all seven stages, whatever their switches, for sizing and clearing state.
    return { &hpfFilter, &lpfFilter, &phaseRotateFilter, &lfFilter, &lmfFilter, &hmfFilter, &hfFilter };
}

void SSLStrip::resetFilterState() noexcept
{
    for (auto* stage : filterStages())
        stage->reset();
}

void SSLStrip::updateFilters()
{
    using dsp_common::limitFrequency;
    const auto fs = (float) sampleRate;
    const auto hpf = limitFrequency (hpfFreq, 16.0f, 350.0f, fs);
    const auto lpf = limitFrequency (lpfFreq, 3000.0f, 22000.0f, fs);
    const auto phase = limitFrequency (phaseFreq, 20.0f, 2000.0f, fs);
    const auto lf = limitFrequency (lfFreq, 30.0f, 450.0f, fs);
    const auto lmf = limitFrequency (lmfFreq, 200.0f, 2500.0f, fs);
    const auto hmf = limitFrequency (hmfFreq, 600.0f, 7000.0f, fs);
    const auto hf = limitFrequency (hfFreq, 1500.0f, 16000.0f, fs);
    // Only the two mid bands have an adjustable Q, clamped to 0.3–5 here.
    const auto lmfQLimited = std::clamp (lmfQ, 0.3f, 5.0f);
    const auto hmfQLimited = std::clamp (hmfQ, 0.3f, 5.0f);

    if (highQuality)
    {
        namespace am = analog_match;
        auto set = [this] (StateVariableFilter& stage, MatchedDesign& made, const am::Prototype& prototype)
        {
            // Skips the design when this stage's prototype and the sample rate both match the last
            // design made for it.
            if (juce::exactlyEqual (made.sampleRate, sampleRate) && made.prototype == prototype)
                return;
            stage.coefficients = am::toStateVariable (am::design (prototype, sampleRate));
            made = { prototype, sampleRate };
        };
        // The high-pass, at 350 Hz at most, is within 0.01 dB of its prototype in its
        // bilinear design already.
        hpfFilter.coefficients = StateVariableFilter::highPass (hpf, fs);
        set (lpfFilter, lpfDesign, am::lowPass (lpf));
        // The all-pass is not cached and is redesigned on every call.
        phaseRotateFilter.coefficients = am::toStateVariable (am::allPass (phase, sampleRate));
        set (lfFilter, lfDesign, lfBell ? am::peak (lf, shelfQ, lfGain) : am::lowShelf (lf, shelfQ, lfGain));
        set (lmfFilter, lmfDesign, am::peak (lmf, lmfQLimited, lmfGain));
        set (hmfFilter, hmfDesign, am::peak (hmf, hmfQLimited, hmfGain));
        set (hfFilter, hfDesign, hfBell ? am::peak (hf, shelfQ, hfGain) : am::highShelf (hf, shelfQ, hfGain));
        return;
    }

    // The stages now hold other designs than the matched ones made so far.
    for (auto* made : { &lpfDesign, &lfDesign, &lmfDesign, &hmfDesign, &hfDesign })
        *made = {};

    using Svf = StateVariableFilter;
    hpfFilter.coefficients = Svf::highPass (hpf, fs);
    lpfFilter.coefficients = Svf::lowPass (lpf, fs);
    phaseRotateFilter.coefficients = Svf::allPass (phase, fs);
    lfFilter.coefficients = lfBell ? Svf::peak (lf, shelfQ, lfGain, fs) : Svf::lowShelf (lf, shelfQ, lfGain, fs);
    lmfFilter.coefficients = Svf::peak (lmf, lmfQLimited, lmfGain, fs);
    hmfFilter.coefficients = Svf::peak (hmf, hmfQLimited, hmfGain, fs);
    hfFilter.coefficients = hfBell ? Svf::peak (hf, shelfQ, hfGain, fs) : Svf::highShelf (hf, shelfQ, hfGain, fs);
}

float SSLStrip::autoGainDb() const noexcept
{
    if (! eqAutoGain)
        return 0.0f;

    // Only boosts count, and cuts are ignored. For example, LF +6, LMF -4, HMF +2 and HF 0 sum to
    // 8, which gives -4 dB.
    const auto boosts = std::max (lfGain, 0.0f) + std::max (lmfGain, 0.0f) + std::max (hmfGain, 0.0f) + std::max (hfGain, 0.0f);
    return -0.5f * boosts;
}

void SSLStrip::updateGains()
{
    inputGainStage.setGainDecibels (inputGain);
    // The compensation rides on the output trim, so it ramps like a trim change.
    outputGainStage.setGainDecibels (outputGain + autoGainDb());
}

bool SSLStrip::isRunning (const StateVariableFilter& stage) const noexcept
{
    // Switched-off stages and bands at exactly 0 dB are not run and keep their state untouched.
    if (&stage == &phaseRotateFilter)
        return phaseRotateOn;
    if (&stage == &hpfFilter)
        return hpfOn;
    if (&stage == &lpfFilter)
        return lpfOn;

    // Any stage that is not one of the first six reads hfGain; callers pass only this strip's own
    // stages.
    const auto gain = &stage == &lfFilter ? lfGain : &stage == &lmfFilter ? lmfGain : &stage == &hmfFilter ? hmfGain : hfGain;
    return eqOn && ! juce::exactlyEqual (gain, 0.0f);
}

int SSLStrip::runningStages (StateVariableFilter* (&stages)[7]) noexcept
{
    int count = 0;
    // The processing order puts the phase rotation first, before the high- and low-pass filters
    // and the bands.
    for (auto* stage : { &phaseRotateFilter, &hpfFilter, &lpfFilter, &lfFilter, &lmfFilter, &hmfFilter, &hfFilter })
        if (isRunning (*stage))
            stages[count++] = stage;
    return count;
}

double SSLStrip::responseDb (double frequency) const noexcept
{
    auto db = (double) autoGainDb();
    // Magnitudes of stages in series multiply, so their dB values add, and the order here does not
    // matter. The polarity flip and the trims do not affect the result.
    for (const auto* stage : { &hpfFilter, &lpfFilter, &phaseRotateFilter, &lfFilter, &lmfFilter, &hmfFilter, &hfFilter })
        if (isRunning (*stage))
            db += stage->coefficients.magnitudeDb (frequency, sampleRate);
    return db;
}

bool SSLStrip::hasSettled() noexcept
{
    // A trim still ramping means the output is still changing, whatever the filters hold.
    if (inputGainStage.isSmoothing() || outputGainStage.isSmoothing())
        return false;

    StateVariableFilter* running[7];
    const auto count = runningStages (running);
    return std::all_of (running, running + count,
                        [] (const auto* stage) { return stage->largestState() < dsp_common::settledLevel; });
}

void SSLStrip::clearSettledState() noexcept
{
    StateVariableFilter* running[7];
    const auto count = runningStages (running);
    std::for_each (running, running + count, [] (auto* stage) { stage->reset(); });
}

void SSLStrip::process (juce::dsp::AudioBlock<float>& block)
{
    juce::dsp::ProcessContextReplacing<float> context (block);
    inputGainStage.process (context);

    if (phaseInvert)
        for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
            juce::FloatVectorOperations::negate (block.getChannelPointer (ch), block.getChannelPointer (ch),
                                                 (int) block.getNumSamples());

    StateVariableFilter* active[7];
    const auto count = runningStages (active);
    // With no stage running, processInSeries returns at once and the block passes through
    // untouched.
    StateVariableFilter::processInSeries (active, count, block);

    outputGainStage.process (context);
}

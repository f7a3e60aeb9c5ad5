#include "SSLStrip.h"

namespace
{
using dsp_common::Biquad;

constexpr float sqrt2 = 1.4142135f;
constexpr float shelfQ = 0.7f;

Biquad butterworthLowPass (float frequency, float sampleRate) noexcept
{
    const auto n = 1.0f / std::tan (juce::MathConstants<float>::pi * frequency / sampleRate);
    const auto c = 1.0f / (1.0f + sqrt2 * n + n * n);
    return { c, 2.0f * c, c, 1.0f, 2.0f * c * (1.0f - n * n), c * (1.0f - sqrt2 * n + n * n) };
}

Biquad allPass (float frequency, float sampleRate) noexcept
{
    const auto n = 1.0f / std::tan (juce::MathConstants<float>::pi * frequency / sampleRate);
    const auto c = 1.0f / (1.0f + sqrt2 * n + n * n);
    const auto p = c * (1.0f - sqrt2 * n + n * n);
    const auto q = 2.0f * c * (1.0f - n * n);
    return { p, q, 1.0f, 1.0f, q, p };
}

/** The cookbook's A: the square root of the band's linear gain. */
float amplitude (float gainDb) noexcept
{
    const auto g = gainDb > -100.0f ? std::pow (10.0f, gainDb / 20.0f) : 0.0f;
    return std::sqrt (std::max (g, 1.0e-15f));
}

Biquad peak (float frequency, float q, float gainDb, float sampleRate) noexcept
{
    const auto a = amplitude (gainDb);
    const auto w = juce::MathConstants<float>::twoPi * frequency / sampleRate;
    const auto cosW = std::cos (w);
    const auto alpha = std::sin (w) / (2.0f * q);
    return { 1.0f + alpha * a, -2.0f * cosW, 1.0f - alpha * a, 1.0f + alpha / a, -2.0f * cosW, 1.0f - alpha / a };
}

Biquad lowShelf (float frequency, float q, float gainDb, float sampleRate) noexcept
{
    const auto a = amplitude (gainDb);
    const auto w = juce::MathConstants<float>::twoPi * frequency / sampleRate;
    const auto cosW = std::cos (w);
    const auto beta = std::sin (w) * std::sqrt (a) / q;
    return { a * ((a + 1.0f) - (a - 1.0f) * cosW + beta),
             2.0f * a * ((a - 1.0f) - (a + 1.0f) * cosW),
             a * ((a + 1.0f) - (a - 1.0f) * cosW - beta),
             (a + 1.0f) + (a - 1.0f) * cosW + beta,
             -2.0f * ((a - 1.0f) + (a + 1.0f) * cosW),
             (a + 1.0f) + (a - 1.0f) * cosW - beta };
}

Biquad highShelf (float frequency, float q, float gainDb, float sampleRate) noexcept
{
    const auto a = amplitude (gainDb);
    const auto w = juce::MathConstants<float>::twoPi * frequency / sampleRate;
    const auto cosW = std::cos (w);
    const auto beta = std::sin (w) * std::sqrt (a) / q;
    return { a * ((a + 1.0f) + (a - 1.0f) * cosW + beta),
             -2.0f * a * ((a - 1.0f) + (a + 1.0f) * cosW),
             a * ((a + 1.0f) + (a - 1.0f) * cosW - beta),
             (a + 1.0f) - (a - 1.0f) * cosW + beta,
             2.0f * ((a - 1.0f) - (a + 1.0f) * cosW),
             (a + 1.0f) - (a - 1.0f) * cosW - beta };
}

/** Copies new values into the stage's shared coefficient object: no allocation, and every
    channel's filter sees them at once with its state untouched. */
void assign (SSLStrip::FilterStage& stage, const Biquad& biquad) noexcept { *stage.state = biquad; }
} // namespace

void SSLStrip::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    preparedChannels = spec.numChannels;

    for (auto* stage : { &hpfFilter, &lpfFilter, &phaseRotateFilter, &lfFilter, &lmfFilter, &hmfFilter, &hfFilter })
        stage->prepare (spec);

    inputGainStage.prepare (spec);
    outputGainStage.prepare (spec);
    inputGainStage.setRampDurationSeconds (dsp_common::trimRampSeconds);
    outputGainStage.setRampDurationSeconds (dsp_common::trimRampSeconds);

    updateFilters();
}

void SSLStrip::updateFilters()
{
    using dsp_common::limitFrequency;
    const auto fs = (float) sampleRate;

    assign (hpfFilter, dsp_common::butterworthHighPass (limitFrequency (hpfFreq, 16.0f, 350.0f, fs), fs));
    assign (lpfFilter, butterworthLowPass (limitFrequency (lpfFreq, 3000.0f, 22000.0f, fs), fs));
    assign (phaseRotateFilter, allPass (limitFrequency (phaseFreq, 20.0f, 2000.0f, fs), fs));

    const auto lf = limitFrequency (lfFreq, 30.0f, 450.0f, fs);
    assign (lfFilter, lfBell ? peak (lf, shelfQ, lfGain, fs) : lowShelf (lf, shelfQ, lfGain, fs));
    assign (lmfFilter, peak (limitFrequency (lmfFreq, 200.0f, 2500.0f, fs), std::clamp (lmfQ, 0.3f, 5.0f), lmfGain, fs));
    assign (hmfFilter, peak (limitFrequency (hmfFreq, 600.0f, 7000.0f, fs), std::clamp (hmfQ, 0.3f, 5.0f), hmfGain, fs));

    const auto hf = limitFrequency (hfFreq, 1500.0f, 16000.0f, fs);
    assign (hfFilter, hfBell ? peak (hf, shelfQ, hfGain, fs) : highShelf (hf, shelfQ, hfGain, fs));
}

float SSLStrip::autoGainDb() const noexcept
{
    if (! eqAutoGain)
        return 0.0f;

    const auto boosts = std::max (lfGain, 0.0f) + std::max (lmfGain, 0.0f) + std::max (hmfGain, 0.0f) + std::max (hfGain, 0.0f);
    return -0.5f * boosts;
}

void SSLStrip::updateGains()
{
    inputGainStage.setGainDecibels (inputGain);
    outputGainStage.setGainDecibels (outputGain + autoGainDb());
}

void SSLStrip::process (juce::dsp::AudioBlock<float>& block)
{
    juce::dsp::ProcessContextReplacing<float> context (block);
    inputGainStage.process (context);

    if (phaseInvert)
        for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
            juce::FloatVectorOperations::negate (block.getChannelPointer (ch), block.getChannelPointer (ch),
                                                 (int) block.getNumSamples());

    // Filter stages run on the channels they were prepared for.
    auto filterBlock = block.getSubsetChannelBlock (0, std::min (block.getNumChannels(), preparedChannels));
    juce::dsp::ProcessContextReplacing<float> filterContext (filterBlock);

    if (phaseRotateOn)
        phaseRotateFilter.process (filterContext);
    if (hpfOn)
        hpfFilter.process (filterContext);
    if (lpfOn)
        lpfFilter.process (filterContext);

    if (eqOn)
    {
        if (! juce::exactlyEqual (lfGain, 0.0f))
            lfFilter.process (filterContext);
        if (! juce::exactlyEqual (lmfGain, 0.0f))
            lmfFilter.process (filterContext);
        if (! juce::exactlyEqual (hmfGain, 0.0f))
            hmfFilter.process (filterContext);
        if (! juce::exactlyEqual (hfGain, 0.0f))
            hfFilter.process (filterContext);
    }

    outputGainStage.process (context);
}

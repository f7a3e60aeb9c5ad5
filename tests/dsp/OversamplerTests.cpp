#include "dsp/Oversampler.h"
#include "support/Signals.h"
#include "support/Spectrum.h"

#include <gtest/gtest.h>

namespace
{
/** |H| in dB of a way through the oversampler, from an impulse and its spectrum: up only (at
    four times the rate) or up and down (at the base rate). */
std::vector<double> measuredDb (bool down)
{
    constexpr size_t length = 1 << 12;
    Oversampler oversampler;
    oversampler.prepare (1, length);
    juce::AudioBuffer<float> buffer (1, (int) length);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    juce::dsp::AudioBlock<float> block (buffer);
    const auto up = oversampler.upsample (block);

    std::vector<std::complex<double>> x;
    if (down)
    {
        oversampler.downsample (up, block);
        x.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + length);
    }
    else
    {
        x.assign (up.getChannelPointer (0), up.getChannelPointer (0) + up.getNumSamples());
    }
    spectrum::transform (x);
    std::vector<double> db (x.size() / 2 + 1);
    for (size_t k = 0; k < db.size(); ++k)
        db[k] = signals::toDb (std::abs (x[k]) + 1.0e-30);
    return db;
}
} // namespace

TEST (Oversampler, PassesTheBandFlatAndRejectsItsImagesByOverAHundredDecibels)
{
    // Frequencies as shares of the base rate. The band: below 20 kHz at 44.1 kHz. Four times
    // the rate, its images lie around each multiple of the base rate: from 24.1 kHz at 44.1 kHz
    // to the mirror of that below twice the rate, and from the mirror of 20 kHz up.
    const auto passEdge = 20000.0 / 44100.0, stopEdge = 24100.0 / 44100.0;

    const auto up = measuredDb (false); // bins from 0 to twice the base rate
    const auto interpolationGainDb = signals::toDb (Oversampler::factor);
    double passLow = 0.0, passHigh = -300.0, images = -300.0;
    for (size_t k = 0; k < up.size(); ++k)
    {
        const auto share = 2.0 * (double) k / (double) (up.size() - 1);
        const auto db = up[k] - interpolationGainDb;
        if (share <= passEdge)
        {
            passLow = std::min (passLow, db);
            passHigh = std::max (passHigh, db);
        }
        else if ((share >= stopEdge && share <= 2.0 - stopEdge) || share >= 2.0 - passEdge)
        {
            images = std::max (images, db);
        }
    }
    EXPECT_GT (passLow, -0.001);
    EXPECT_LT (passHigh, 0.001);
    EXPECT_LT (images, -100.0);

    // Up and down again: flat to 20 kHz at 44.1 kHz.
    const auto both = measuredDb (true); // bins from 0 to half the base rate
    for (size_t k = 0; 0.5 * (double) k / (double) (both.size() - 1) <= passEdge; ++k)
        ASSERT_NEAR (both[k], 0.0, 0.002) << k;
}

TEST (Oversampler, DesignedDelayIsTheMeasuredOne)
{
    // The phase of a 1 kHz tone through the way up and down, at 48 kHz.
    constexpr double rate = 48000.0;
    Oversampler oversampler;
    oversampler.prepare (1, 4800);
    auto buffer = signals::sine (1, 4800, 1000.0, rate);
    juce::dsp::AudioBlock<float> block (buffer);
    oversampler.downsample (oversampler.upsample (block), block);
    const auto phase = std::arg (signals::fitSine (buffer.getReadPointer (0), 2400, 2400, 1000.0, rate));
    const auto delay = -phase / (juce::MathConstants<double>::twoPi * 1000.0 / rate);
    EXPECT_NEAR (oversampler.delayAt (1000.0 / rate), delay, 0.01);
    EXPECT_GT (delay, 3.0);
    EXPECT_LT (delay, 8.0);
}

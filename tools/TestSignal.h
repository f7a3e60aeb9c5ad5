#pragma once

#include <cmath>
#include <random>
#include <vector>

/** A test signal of the project's own, made in code: a kick drum on every beat at 120 BPM, a
    hi-hat between, and a sung "ah" (a 180 Hz voice with vibrato, its harmonics shaped by the
    vowel's formants at 700, 1200 and 2600 Hz). */
class TestSignal
{
public:
    explicit TestSignal (double sampleRate) : rate (sampleRate)
    {
        for (int k = 1; k <= harmonics; ++k)
        {
            const auto f = voicePitch * k;
            auto gain = 0.0;
            for (const auto& [centre, width, level] : formants)
                gain += level * std::exp (-0.5 * std::pow (std::log2 (f / centre) / width, 2.0));
            harmonicGains.push_back (gain / k);
        }
        harmonicPhases.assign ((size_t) harmonics, 0.0);
    }

    float next()
    {
        constexpr double twoPi = 6.283185307179586;
        const auto t = (double) sampleIndex++ / rate;
        const auto beat = std::fmod (t, 0.5);

        // The kick: a sine falling from 140 to 50 Hz, decaying over a fifth of a second.
        kickPhase += twoPi * (50.0 + 90.0 * std::exp (-beat / 0.03)) / rate;
        if (beat * rate < 1.0)
            kickPhase = 0.0;
        const auto kick = 0.7 * std::sin (kickPhase) * std::exp (-beat / 0.18);

        // The hi-hat: differenced noise, a short burst half a beat in.
        const auto noise = hatNoise (random);
        const auto hatTime = beat - 0.25;
        const auto hat = hatTime >= 0.0 ? 0.12 * (noise - lastNoise) * std::exp (-hatTime / 0.03) : 0.0;
        lastNoise = noise;

        // The voice, with a vibrato of 5 Hz and a slow swell.
        const auto pitch = voicePitch * (1.0 + 0.012 * std::sin (twoPi * 5.0 * t));
        auto voice = 0.0;
        for (size_t k = 0; k < harmonicPhases.size(); ++k)
        {
            harmonicPhases[k] += twoPi * pitch * (double) (k + 1) / rate;
            voice += harmonicGains[k] * std::sin (harmonicPhases[k]);
        }
        voice *= 0.12 * (0.75 + 0.25 * std::sin (twoPi * 0.3 * t));

        return (float) (kick + hat + voice);
    }

private:
    struct Formant
    {
        double centre, widthOctaves, level;
    };
    static constexpr double voicePitch = 180.0;
    static constexpr int harmonics = 60;
    static constexpr Formant formants[] { { 700.0, 0.35, 1.0 }, { 1200.0, 0.3, 0.6 }, { 2600.0, 0.25, 0.25 } };

    double rate;
    long sampleIndex = 0;
    double kickPhase = 0.0, lastNoise = 0.0;
    std::vector<double> harmonicGains, harmonicPhases;
    std::mt19937 random { 2026 };
    std::uniform_real_distribution<double> hatNoise { -1.0, 1.0 };
};

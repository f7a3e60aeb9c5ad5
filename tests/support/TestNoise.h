#pragma once

#include <cstdint>
#include <random>
#include <vector>

/** Deterministic noise shared by programs that cannot share JUCE code: channel-major samples. */
inline std::vector<float> testNoise (int channels, int numSamples, std::uint32_t seed, float amplitude)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> samples ((size_t) (channels * numSamples));
    for (auto& s : samples)
        s = dist (random);
    return samples;
}

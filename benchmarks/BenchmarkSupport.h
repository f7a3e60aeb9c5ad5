#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <benchmark/benchmark.h>

#include <utility>

namespace bench
{
/** Every module working, by the names hosts show and values as hosts' text boxes take them. */
inline const std::pair<const char*, const char*> everythingActive[] = {
    { "1176 Bypass", "0" },   { "1176 Input", "12" }, { "De-Esser Bypass", "0" }, { "De-Esser Threshold", "-40" },
    { "MicroShift Bypass", "0" }, { "MicroShift Mix", "0.5" }, { "LF Gain", "3" }, { "LMF Gain", "-4" },
    { "HMF Gain", "2" }, { "HF Gain", "5" }, { "Phase Rotate On", "1" },
};


/** Reports time per sample (per channel-independent sample frame) and the real-time factor:
    seconds of audio processed per second of work. */
inline void reportRealtime (benchmark::State& state, int blockSize, double sampleRate)
{
    const auto frames = (double) state.iterations() * blockSize;
    state.counters["ns_per_frame"] = benchmark::Counter (frames * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_x"] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsRate);
}
} // namespace bench

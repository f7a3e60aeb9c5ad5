#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <benchmark/benchmark.h>

namespace bench
{

/** Reports time per sample (per channel-independent sample frame) and the real-time factor:
    seconds of audio processed per second of work. */
inline void reportRealtime (benchmark::State& state, int blockSize, double sampleRate)
{
    const auto frames = (double) state.iterations() * blockSize;
    state.counters["ns_per_frame"] = benchmark::Counter (frames * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_x"] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsRate);
}
} // namespace bench

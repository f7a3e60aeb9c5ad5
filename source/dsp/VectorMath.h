#pragma once

#include <xsimd/xsimd.hpp>

#include <algorithm>
#include <cstddef>

/** Block-wise transcendental math for the modules, vectorised with xsimd. Each function works
    on aligned arrays whose length is a multiple of `width`; results agree with the scalar
    formulas to within float rounding. */
namespace vector_math
{
using Batch = xsimd::batch<float>;
constexpr std::size_t width = Batch::size;

/** Samples the modules treat in one pass: a multiple of every SIMD width. */
constexpr std::size_t chunkSize = 64;
static_assert (chunkSize % width == 0);

/** A chunk-sized scratch array, aligned for the vector loads. */
struct alignas (64) Chunk
{
    float data[chunkSize];
    float* get() noexcept { return data; }
};

/** A chunk of frames of a group of up to `width` channels, one batch per sample, lane c
    holding channel c of the group; the recursions run on all the group's channels at once. */
struct alignas (64) FrameChunk
{
    float data[chunkSize * width];
    Batch load (std::size_t i) const noexcept { return Batch::load_aligned (data + i * width); }
    void store (std::size_t i, Batch frame) noexcept { frame.store_aligned (data + i * width); }
    float* get() noexcept { return data; }
};

/** Gathers n samples from `lanes` channels, starting at sample start, into frames; unused
    lanes hold zeros. */
inline void interleave (float* const* channels, std::size_t lanes, std::size_t start, std::size_t n,
                        FrameChunk& frames) noexcept
{
    std::fill (frames.data, frames.data + n * width, 0.0f);
    for (std::size_t c = 0; c < lanes; ++c)
        for (std::size_t i = 0; i < n; ++i)
            frames.data[i * width + c] = channels[c][start + i];
}

/** Scatters n frames back to the channels they came from. */
inline void deinterleave (const FrameChunk& frames, float* const* channels, std::size_t lanes,
                          std::size_t start, std::size_t n) noexcept
{
    for (std::size_t c = 0; c < lanes; ++c)
        for (std::size_t i = 0; i < n; ++i)
            channels[c][start + i] = frames.data[i * width + c];
}

/** Loads one value per lane from values[0 .. lanes), zero in the other lanes. */
inline Batch loadLanes (const float* values, std::size_t lanes) noexcept
{
    alignas (64) float padded[width] {};
    std::copy (values, values + lanes, padded);
    return Batch::load_aligned (padded);
}

/** Stores the first `lanes` lanes to values. */
inline void storeLanes (Batch batch, float* values, std::size_t lanes) noexcept
{
    alignas (64) float all[width];
    batch.store_aligned (all);
    std::copy (all, all + lanes, values);
}

/** The largest of the first `lanes` lanes. */
inline float maxOfLanes (Batch batch, std::size_t lanes) noexcept
{
    alignas (64) float all[width];
    batch.store_aligned (all);
    return *std::max_element (all, all + lanes);
}

/** Calls fn (first, lanes, group) for consecutive groups of up to `width` of the first
    `channels` channels of an audio block; group holds the group's sample pointers. */
template <typename Block, typename Fn>
void forEachChannelGroup (Block& block, std::size_t channels, Fn&& fn)
{
    for (std::size_t first = 0; first < channels; first += width)
    {
        const auto lanes = std::min (width, channels - first);
        float* group[width] {};
        for (std::size_t c = 0; c < lanes; ++c)
            group[c] = block.getChannelPointer (first + c);
        fn (first, lanes, group);
    }
}

/** Rounds a sample count up to whole batches. */
constexpr std::size_t paddedLength (std::size_t n) noexcept { return (n + width - 1) / width * width; }

/** Calls fn (start, n, padded) for the consecutive chunks of a block of numSamples. */
template <typename Fn>
void forEachChunk (std::size_t numSamples, Fn&& fn)
{
    for (std::size_t start = 0; start < numSamples; start += chunkSize)
    {
        const auto n = std::min (chunkSize, numSamples - start);
        fn (start, n, paddedLength (n));
    }
}

/** Copies n samples and zeroes the rest of the padded length. */
inline void copyPadded (const float* source, float* destination, std::size_t n) noexcept
{
    std::copy (source, source + n, destination);
    std::fill (destination + n, destination + paddedLength (n), 0.0f);
}

/** Detector level: max(20 log10(|x| + 1e-9), -100) dB. */
inline Batch levelDb (Batch x) noexcept
{
    return xsimd::max (Batch (20.0f) * xsimd::log10 (xsimd::abs (x) + Batch (1.0e-9f)), Batch (-100.0f));
}

/** Linear gain for a reduction in dB: 10^(-g/20), exactly 0 from 100 dB on. */
inline Batch gainForReductionDb (Batch reduction) noexcept
{
    return xsimd::select (reduction < Batch (100.0f), xsimd::exp10 (-reduction / Batch (20.0f)), Batch (0.0f));
}

inline void levelsDb (const float* x, float* levels, std::size_t n) noexcept
{
    for (std::size_t i = 0; i < n; i += width)
        levelDb (Batch::load_aligned (x + i)).store_aligned (levels + i);
}

/** sin(x * scale) and cos(x * scale). */
inline void sinCos (const float* x, float scale, float* sines, float* cosines, std::size_t n) noexcept
{
    for (std::size_t i = 0; i < n; i += width)
    {
        const auto [s, c] = xsimd::sincos (Batch::load_aligned (x + i) * Batch (scale));
        s.store_aligned (sines + i);
        c.store_aligned (cosines + i);
    }
}
} // namespace vector_math

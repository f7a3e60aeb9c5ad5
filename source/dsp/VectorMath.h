#pragma once

#include "Kernels.h"

#include <xsimd/xsimd.hpp>

#include <algorithm>
#include <cstddef>

/** The chunks and frames that the modules hand to the kernels. */
namespace vector_math
{
/** Samples the modules treat in one pass: a multiple of every vector width. */
constexpr std::size_t chunkSize = 64;
static_assert (chunkSize % kernels::padWidth == 0);

/** Channels side by side in a frame. */
constexpr std::size_t width = kernels::frameWidth;

/** A chunk-sized scratch array, aligned for the vector loads. */
struct alignas (64) Chunk
{
    float data[chunkSize];
    float* get() noexcept { return data; }
};

/** A chunk of frames of a group of up to `width` channels, lane c of a frame holding
    channel c of the group; the recursions run on all the group's channels at once. */
struct alignas (64) FrameChunk
{
    float data[chunkSize * width];
    float* get() noexcept { return data; }
};

/** Gathers n samples from `lanes` channels, starting at sample start, into frames; unused
    lanes hold zeros. */
inline void interleave (const float* const* channels, std::size_t lanes, std::size_t start, std::size_t n,
                        FrameChunk& frames) noexcept
{
    static_assert (width == 4);
    if (lanes == 2)
    {
        // Stereo, four frames at a time: the two channels' samples paired, then each pair
        // set in the low half of its frame.
        const auto zero = _mm_setzero_ps();
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4)
        {
            const auto left = _mm_loadu_ps (channels[0] + start + i), right = _mm_loadu_ps (channels[1] + start + i);
            const auto low = _mm_unpacklo_ps (left, right), high = _mm_unpackhi_ps (left, right);
            _mm_store_ps (frames.data + i * width, _mm_movelh_ps (low, zero));
            _mm_store_ps (frames.data + (i + 1) * width, _mm_movehl_ps (zero, low));
            _mm_store_ps (frames.data + (i + 2) * width, _mm_movelh_ps (high, zero));
            _mm_store_ps (frames.data + (i + 3) * width, _mm_movehl_ps (zero, high));
        }
        for (; i < n; ++i)
            _mm_store_ps (frames.data + i * width, _mm_setr_ps (channels[0][start + i], channels[1][start + i], 0.0f, 0.0f));
        return;
    }

    std::fill (frames.data, frames.data + n * width, 0.0f);
    for (std::size_t c = 0; c < lanes; ++c)
        for (std::size_t i = 0; i < n; ++i)
            frames.data[i * width + c] = channels[c][start + i];
}

/** Scatters n frames back to the channels they came from. */
inline void deinterleave (const FrameChunk& frames, float* const* channels, std::size_t lanes,
                          std::size_t start, std::size_t n) noexcept
{
    if (lanes == 2)
    {
        // Stereo, four frames at a time: the frames' low halves joined, then split by channel.
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4)
        {
            const auto first = _mm_movelh_ps (_mm_load_ps (frames.data + i * width), _mm_load_ps (frames.data + (i + 1) * width));
            const auto second = _mm_movelh_ps (_mm_load_ps (frames.data + (i + 2) * width), _mm_load_ps (frames.data + (i + 3) * width));
            _mm_storeu_ps (channels[0] + start + i, _mm_shuffle_ps (first, second, _MM_SHUFFLE (2, 0, 2, 0)));
            _mm_storeu_ps (channels[1] + start + i, _mm_shuffle_ps (first, second, _MM_SHUFFLE (3, 1, 3, 1)));
        }
        for (; i < n; ++i)
        {
            channels[0][start + i] = frames.data[i * width];
            channels[1][start + i] = frames.data[i * width + 1];
        }
        return;
    }

    for (std::size_t c = 0; c < lanes; ++c)
        for (std::size_t i = 0; i < n; ++i)
            channels[c][start + i] = frames.data[i * width + c];
}

/** Copies values[0 .. lanes) into a frame's lanes, zero in the others. */
inline void toLanes (const float* values, std::size_t lanes, float (&frame)[width]) noexcept
{
    std::fill (frame, frame + width, 0.0f);
    std::copy (values, values + lanes, frame);
}

/** Copies a frame's first `lanes` lanes back to values[0 .. lanes); returns whether that
    changed any of them. */
inline bool fromLanes (const float (&frame)[width], std::size_t lanes, float* values) noexcept
{
    const auto changed = ! std::equal (frame, frame + lanes, values);
    std::copy (frame, frame + lanes, values);
    return changed;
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

/** Rounds a sample count up to whole vectors of the widest kernels. */
constexpr std::size_t paddedLength (std::size_t n) noexcept
{
    return (n + kernels::padWidth - 1) / kernels::padWidth * kernels::padWidth;
}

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

/** sin(x * scale) and cos(x * scale) over n samples, a multiple of kernels::padWidth, on the
    baseline target alone: it runs once a chunk, and the range reduction behind it is a
    function of the library's that is not built per target. */
inline void sinCos (const float* x, float scale, float* sines, float* cosines, std::size_t n) noexcept
{
    using Batch = xsimd::batch<float, xsimd::sse2>;
    for (std::size_t i = 0; i < n; i += Batch::size)
    {
        const auto [s, c] = xsimd::sincos (Batch::load_aligned (x + i) * Batch (scale));
        s.store_aligned (sines + i);
        c.store_aligned (cosines + i);
    }
}

/** Copies n samples and zeroes the rest of the padded length. */
inline void copyPadded (const float* source, float* destination, std::size_t n) noexcept
{
    std::copy (source, source + n, destination);
    std::fill (destination + n, destination + paddedLength (n), 0.0f);
}
} // namespace vector_math

// The kernels' code, included once per target by a translation unit that first defines:
//   TOVRIN_KERNEL_TARGET  the target's namespace inside kernels
//   TOVRIN_KERNEL_FMA     1 to fuse multiply-adds, 0 to round the product first
// and the types WideArch (the chunk kernels' vectors) and FrameArch (four lanes, one frame).
// Everything here has internal linkage or the target's namespace, so that no function
// compiled for one target can stand in for the other's at link time.
#include "Kernels.h"

#include <xsimd/xsimd.hpp>

#include <cstdint>

namespace kernels::TOVRIN_KERNEL_TARGET
{
namespace
{
using Wide = xsimd::batch<float, WideArch>;
using WideIndices = xsimd::batch<std::int32_t, WideArch>;
using Frame = xsimd::batch<float, FrameArch>;
static_assert (padWidth % Wide::size == 0);
static_assert (Frame::size == frameWidth);

// a * b + c and a * b - c: fused on the FMA target, two roundings on the baseline in exactly
// the order that the expressions written out would take. The envelopes and the delay lines'
// read positions are never fused: there a rounding moves where a release comes to rest or
// where a tap reads, and both targets must give the same output within 1e-6.
#if TOVRIN_KERNEL_FMA
inline Frame mulAdd (Frame a, Frame b, Frame c) noexcept { return _mm_fmadd_ps (a, b, c); }
inline Frame mulSub (Frame a, Frame b, Frame c) noexcept { return _mm_fmsub_ps (a, b, c); }
inline Wide mulAdd (Wide a, Wide b, Wide c) noexcept { return _mm256_fmadd_ps (a, b, c); }
#else
template <typename B>
inline B mulAdd (B a, B b, B c) noexcept { return a * b + c; }
template <typename B>
inline B mulSub (B a, B b, B c) noexcept { return a * b - c; }
#endif

/** Loads values[index] for each lane: scalar loads put together in registers. They beat the
    library's gather on the baseline; on AVX2 the gather instruction was faster still, but
    read wrong samples under the emulator that the tests run this target on. */
inline Wide gather (const float* values, WideIndices index) noexcept
{
    alignas (32) std::int32_t i[Wide::size];
    index.store_aligned (i);
#if TOVRIN_KERNEL_FMA
    return _mm256_setr_ps (values[i[0]], values[i[1]], values[i[2]], values[i[3]],
                           values[i[4]], values[i[5]], values[i[6]], values[i[7]]);
#else
    return _mm_setr_ps (values[i[0]], values[i[1]], values[i[2]], values[i[3]]);
#endif
}

double sumOfProducts (const float* a, const float* b, std::size_t n) noexcept
{
    std::size_t i = 0;
#if TOVRIN_KERNEL_FMA
    // Eight products a step, in two chains of four that overlap in time.
    auto sum0 = _mm256_setzero_pd(), sum1 = _mm256_setzero_pd();
    for (; i + 8 <= n; i += 8)
    {
        sum0 = _mm256_fmadd_pd (_mm256_cvtps_pd (_mm_loadu_ps (a + i)), _mm256_cvtps_pd (_mm_loadu_ps (b + i)), sum0);
        sum1 = _mm256_fmadd_pd (_mm256_cvtps_pd (_mm_loadu_ps (a + i + 4)), _mm256_cvtps_pd (_mm_loadu_ps (b + i + 4)), sum1);
    }
    alignas (32) double partial[4];
    _mm256_store_pd (partial, _mm256_add_pd (sum0, sum1));
#else
    // Four partial sums side by side, so that the additions overlap instead of waiting on
    // each other.
    double partial[4] {};
    for (; i + 4 <= n; i += 4)
        for (std::size_t k = 0; k < 4; ++k)
            partial[k] += (double) a[i + k] * (double) b[i + k];
#endif
    for (; i < n; ++i)
        partial[0] += (double) a[i] * (double) b[i];
    return (partial[0] + partial[1]) + (partial[2] + partial[3]);
}

inline Wide gainForReductionDb (Wide reduction) noexcept
{
    // 10^(-g/20), exactly 0 from 100 dB on.
    return xsimd::select (reduction < Wide (100.0f), xsimd::exp10 (-reduction / Wide (20.0f)), Wide (0.0f));
}

void levelsDb (const float* x, float* levels, std::size_t n) noexcept
{
    for (std::size_t i = 0; i < n; i += Wide::size)
    {
        const auto magnitude = xsimd::abs (Wide::load_aligned (x + i)) + Wide (1.0e-9f);
        xsimd::max (Wide (20.0f) * xsimd::log10 (magnitude), Wide (-100.0f)).store_aligned (levels + i);
    }
}

void compress (const Saturation& saturation, float* samples, const float* reductions, std::size_t n) noexcept
{
    for (std::size_t i = 0; i < n; i += Wide::size)
    {
        const auto reduction = Wide::load_aligned (reductions + i);
        const auto y = Wide::load_aligned (samples + i) * gainForReductionDb (reduction);
        const auto drive = Wide (1.0f) + xsimd::min (Wide (saturation.driveSlope) * reduction, Wide (saturation.largestExtraDrive));
        const auto saturated = xsimd::tanh (drive * y) / xsimd::tanh (drive);
        mulAdd (Wide (saturation.cleanShare), y - saturated, saturated).store_aligned (samples + i);
    }
}

void reduceSplitBand (float* samples, const float* highs, const float* reductions, std::size_t n) noexcept
{
    for (std::size_t i = 0; i < n; i += Wide::size)
    {
        const auto x = Wide::load_aligned (samples + i);
        const auto h = Wide::load_aligned (highs + i);
        const auto gain = gainForReductionDb (Wide::load_aligned (reductions + i));
        mulAdd (h, gain, x - h).store_aligned (samples + i);
    }
}

struct StageFactors
{
    Frame a1, a2, twoG, direct, bandMix, lowMix;
};

constexpr int largestSeries = 8;

void filterFrames (FilterStage* stages, int numStages, float* frames, std::size_t n) noexcept
{
    numStages = numStages < largestSeries ? numStages : largestSeries;
    StageFactors c[largestSeries];
    Frame ic1[largestSeries], ic2[largestSeries];
    for (int f = 0; f < numStages; ++f)
    {
        const auto& s = stages[f];
        c[f] = { Frame (s.a1), Frame (s.a2), Frame (s.twoG), Frame (s.direct), Frame (s.bandMix), Frame (s.lowMix) };
        ic1[f] = Frame::load_aligned (s.ic1);
        ic2[f] = Frame::load_aligned (s.ic2);
    }

    // The output is m0 x + m1 v1 + m2 v2, regrouped as direct * x plus a part that depends on
    // the state only, so that a frame passes each stage in one multiply and add.
    for (std::size_t i = 0; i < n; ++i)
    {
        auto x = Frame::load_aligned (frames + i * frameWidth);
        for (int f = 0; f < numStages; ++f)
        {
            const auto fromState = mulSub (c[f].a1, ic1[f], c[f].a2 * ic2[f]); // v1 = fromState + a2 x
            const auto y = mulAdd (c[f].direct, x, mulAdd (c[f].bandMix, fromState, c[f].lowMix * ic2[f]));
            const auto v1 = mulAdd (c[f].a2, x, fromState);
            ic1[f] = mulSub (Frame (2.0f), v1, ic1[f]); // 2 v1 - ic1: the doubling is exact, one rounding either way
            ic2[f] = mulAdd (c[f].twoG, v1, ic2[f]); // 2 v2 - ic2, with the low-pass v2 = ic2 + g v1
            x = y;
        }
        x.store_aligned (frames + i * frameWidth);
    }

    for (int f = 0; f < numStages; ++f)
    {
        ic1[f].store_aligned (stages[f].ic1);
        ic2[f].store_aligned (stages[f].ic2);
    }
}

inline Frame reductionAbove (const EnvelopeSettings& s, Frame envelope) noexcept
{
    // The slope times how far the envelope lies above the threshold, or 0 when it does not:
    // max(a, 0) gives a only where a > 0, as the comparison would.
    return xsimd::max (Frame (s.slope) * (envelope - Frame (s.thresholdDb)), Frame (0.0f));
}

void compressorDetector (const EnvelopeSettings& s, EnvelopeState& state, float* frames, std::size_t n) noexcept
{
    const auto attack = Frame (s.attack), fastRelease = Frame (s.release), slowRelease = Frame (s.slowRelease);
    const auto one = Frame (1.0f);
    auto envelope = Frame::load_aligned (state.envelope);
    auto fastEnvelope = Frame::load_aligned (state.fastEnvelope);
    auto largest = Frame::load_aligned (state.largestReduction);

    for (std::size_t i = 0; i < n; ++i)
    {
        const auto l = Frame::load_aligned (frames + i * frameWidth);
        const auto attacking = l > envelope;
        const auto attacked = attack * envelope + (one - attack) * l;

        const auto released = fastRelease * fastEnvelope + (one - fastRelease) * l;
        const auto slowReleased = slowRelease * envelope + (one - slowRelease) * l;
        const auto ceiling = released + Frame (s.largestLeadDb);
        const auto heldReleased = xsimd::min (ceiling, slowReleased); // ceiling where it lies below

        envelope = xsimd::select (attacking, attacked, heldReleased);
        fastEnvelope = xsimd::select (attacking, attacked, released);

        const auto reduction = reductionAbove (s, envelope);
        largest = xsimd::max (largest, reduction);
        reduction.store_aligned (frames + i * frameWidth);
    }

    envelope.store_aligned (state.envelope);
    fastEnvelope.store_aligned (state.fastEnvelope);
    largest.store_aligned (state.largestReduction);
}

void deEsserDetector (const EnvelopeSettings& s, EnvelopeState& state, float* frames, std::size_t n) noexcept
{
    const auto attack = Frame (s.attack), release = Frame (s.release);
    const auto one = Frame (1.0f);
    auto envelope = Frame::load_aligned (state.envelope);
    auto largest = Frame::load_aligned (state.largestReduction);

    for (std::size_t i = 0; i < n; ++i)
    {
        const auto l = Frame::load_aligned (frames + i * frameWidth);
        const auto coefficient = xsimd::select (l > envelope, attack, release);
        envelope = coefficient * envelope + (one - coefficient) * l;

        const auto reduction = xsimd::min (reductionAbove (s, envelope), Frame (s.largestReductionDb));
        largest = xsimd::max (largest, reduction);
        reduction.store_aligned (frames + i * frameWidth);
    }

    envelope.store_aligned (state.envelope);
    largest.store_aligned (state.largestReduction);
}

/** A batch of taps at phases phi: each reads the line delaySamples * phi behind the write
    position with linear interpolation, weighted by its triangular window. */
inline Wide readTapsAt (const TapLine& line, Wide writePosition, Wide phi) noexcept
{
    const auto size = WideIndices (line.size);

    // The delay stays below the line's size, so one wrap is enough; readPos then lies in
    // [0, size], and a subtraction does the wrap of a modulo.
    auto readPos = writePosition - Wide (line.delaySamples) * phi;
    readPos = xsimd::select (readPos < Wide (0.0f), readPos + Wide ((float) line.size), readPos);

    const auto j = xsimd::batch_cast<std::int32_t> (readPos);
    const auto frac = readPos - xsimd::batch_cast<float> (j);
    const auto index = xsimd::select (j >= size, j - size, j);
    const auto following = index + WideIndices (1);
    const auto next = xsimd::select (following >= size, following - size, following);
    const auto a = gather (line.samples, index);
    const auto b = gather (line.samples, next);
    const auto window = Wide (1.0f) - xsimd::abs (Wide (2.0f) * phi - Wide (1.0f));
    return window * mulAdd (frac, b - a, a);
}

void readTaps (const TapLine& line, const float* writePositions, const float* phases, float* output, std::size_t n) noexcept
{
    for (std::size_t i = 0; i < n; i += Wide::size)
    {
        const auto position = Wide::load_aligned (writePositions + i);
        const auto first = Wide::load_aligned (phases + i);
        const auto shifted = first + Wide (0.5f);
        const auto second = xsimd::select (shifted >= Wide (1.0f), shifted - Wide (1.0f), shifted);
        (readTapsAt (line, position, first) + readTapsAt (line, position, second)).store_aligned (output + i);
    }
}
} // namespace

extern const Set set;
const Set set { sumOfProducts, levelsDb, compress, reduceSplitBand, filterFrames, compressorDetector, deEsserDetector, readTaps };
} // namespace kernels::TOVRIN_KERNEL_TARGET

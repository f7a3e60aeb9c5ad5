#pragma once

#include <cstddef>

/** The modules' hot loops, built once for the baseline x86-64 instruction set (SSE2) and once
    more for AVX2 with FMA, and chosen at run time from what the CPU reports.

    Each build lives in a translation unit of its own, in a namespace of its own; the only
    functions it takes from elsewhere are the vector library's templates, whose vector types
    name the instruction set, so nothing compiled for AVX2 can be merged into the baseline's
    code (a test reads the AVX2 object to hold it so). The kernels take plain arrays: chunks
    of samples whose length is a multiple of `padWidth`, and frames, `frameWidth` channels side
    by side per sample. */
namespace kernels
{
/** Sample counts handed to the chunk kernels are multiples of this: the widest vector. */
constexpr std::size_t padWidth = 8;

/** Channels per frame: the recursions run a group of this many channels at once. */
constexpr std::size_t frameWidth = 4;

/** One trapezoidal state-variable stage: its per-sample factors and each lane's states. */
struct alignas (16) FilterStage
{
    float ic1[frameWidth];
    float ic2[frameWidth];
    float a1, a2, twoG, direct, bandMix, lowMix;
};

/** A decibel envelope's smoothing factors and its reduction above a threshold. */
struct EnvelopeSettings
{
    float attack, release, slowRelease;
    float thresholdDb, slope, largestReductionDb, largestLeadDb;
};

/** Each lane's envelope states, and the largest reduction seen, in and out of a detector. */
struct alignas (16) EnvelopeState
{
    float envelope[frameWidth];
    float fastEnvelope[frameWidth];
    float largestReduction[frameWidth];
};

/** The compressor's saturator: its drive grows by driveSlope per dB of reduction, by at most
    largestExtraDrive, and cleanShare of the signal passes it by. */
struct Saturation
{
    float driveSlope, largestExtraDrive, cleanShare;
};

/** One delay line and the length of its sweep, for the taps' reads. */
struct TapLine
{
    const float* samples;
    int size;
    float delaySamples;
};

struct Set
{
    /** The sum of a[i] * b[i] in double precision, for any n and alignment. */
    double (*sumOfProducts) (const float* a, const float* b, std::size_t n) noexcept;

    /** levels[i] = max(20 log10(|x[i]| + 1e-9), -100) dB. */
    void (*levelsDb) (const float* x, float* levels, std::size_t n) noexcept;

    /** The compressor's gain for its reductions (dB), then its saturator and clean share. */
    void (*compress) (const Saturation& saturation, float* samples, const float* reductions, std::size_t n) noexcept;

    /** The de-esser's split band: samples - highs + highs * gain for the reductions (dB). */
    void (*reduceSplitBand) (float* samples, const float* highs, const float* reductions, std::size_t n) noexcept;

    /** n frames through stages in series, sample by sample; the states are updated. */
    void (*filterFrames) (FilterStage* stages, int numStages, float* frames, std::size_t n) noexcept;

    /** The compressor's detector over n frames of levels, replaced by reductions: attack,
        then a release that follows the fast envelope at most largestLeadDb behind. */
    void (*compressorDetector) (const EnvelopeSettings& settings, EnvelopeState& state, float* frames, std::size_t n) noexcept;

    /** The de-esser's detector over n frames of levels, replaced by reductions limited to
        largestReductionDb: one envelope with attack and release. */
    void (*deEsserDetector) (const EnvelopeSettings& settings, EnvelopeState& state, float* frames, std::size_t n) noexcept;

    /** Both taps of a swept line for n samples: each reads delaySamples * phase behind the
        write position with linear interpolation, weighted by its triangular window, the
        second half a sweep after the first; output gets their sum. */
    void (*readTaps) (const TapLine& line, const float* writePositions, const float* phases, float* output,
                      std::size_t n) noexcept;
};

enum class Target
{
    baseline,
    avx2
};

const char* name (Target target) noexcept;

/** Whether the target was built and the CPU (and the system) can run it. */
bool isSupported (Target target) noexcept;

/** The widest supported target is chosen when the program starts. */
Target inUse() noexcept;

/** Switches every module to the target's kernels; false, changing nothing, when it is not
    supported. For comparing the targets: not while audio runs. */
bool use (Target target) noexcept;

const Set& active() noexcept;
} // namespace kernels

#pragma once

#include <algorithm>
#include <cmath>

// The compressor's static curve, written down from its design: 4:1 above -18 dB, then a
// saturator whose drive grows with the reduction, with 15 % of the signal passing it by.
namespace compressor_curve
{
/** The reduction for a steady detector level (linear), in dB. */
inline double reductionDb (double level) { return std::max (0.0, 0.75 * (20.0 * std::log10 (level) + 18.0)); }

/** The factor by which a small signal passes gain and saturator under a reduction. */
inline double smallSignalFactor (double reductionDb)
{
    const auto drive = 1.0 + std::min (0.05 * reductionDb, 1.5);
    return std::pow (10.0, -reductionDb / 20.0) * (0.85 * drive / std::tanh (drive) + 0.15);
}
} // namespace compressor_curve

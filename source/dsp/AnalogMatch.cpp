#include "AnalogMatch.h"

#include <array>
#include <cmath>
#include <complex>

namespace analog_match
{
namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
constexpr double sqrt2 = juce::MathConstants<double>::sqrt2;
constexpr int fitPoints = 48;

/** A fit that misses by less than this, in dB, is kept without searching the poles. */
constexpr double goodEnoughDb = 0.2;

/** The cookbook's A: the square root of the linear gain. */
double amplitude (double gainDb) noexcept { return std::pow (10.0, gainDb / 40.0); }

/** Where the squared magnitude of a biquad's numerator or denominator is linear: with
    s = sin^2 (w/2), |c0 + c1 e^-jw + c2 e^-2jw|^2
    = (c0 + c1 + c2)^2 (1 - s) + (c0 - c1 + c2)^2 s - 4 c0 c2 * 4 (1 - s) s. */
struct Basis
{
    double atDc = 1.0, atNyquist = 0.0, between = 0.0;

    static Basis at (double w) noexcept
    {
        const auto s = std::sin (0.5 * w);
        return { 1.0 - s * s, s * s, 4.0 * (1.0 - s * s) * s * s };
    }

    double of (double c0, double c1, double c2) const noexcept
    {
        const auto sum = c0 + c1 + c2, alternating = c0 - c1 + c2;
        return sum * sum * atDc + alternating * alternating * atNyquist - 4.0 * c0 * c2 * between;
    }
};

/** The frequencies the numerator is fitted at, and the prototype's squared magnitude there. */
struct FitGrid
{
    std::array<Basis, fitPoints> basis;
    std::array<double, fitPoints> target;

    FitGrid (const Prototype& prototype, double sampleRate) noexcept
    {
        const auto top = std::min (20000.0, 0.45 * sampleRate);
        for (size_t i = 0; i < (size_t) fitPoints; ++i)
        {
            const auto hz = 20.0 * std::pow (top / 20.0, (double) i / (fitPoints - 1));
            basis[i] = Basis::at (2.0 * pi * hz / sampleRate);
            target[i] = magnitudeSquared (prototype, hz);
        }
    }
};

/** Impulse-invariant poles of a resonance at angular frequency omega (radians per sample) with
    damping zeta. */
std::pair<double, double> poles (double omega, double zeta) noexcept
{
    const auto radius = std::exp (-zeta * omega);
    const auto a1 = zeta < 1.0 ? -2.0 * radius * std::cos (omega * std::sqrt (1.0 - zeta * zeta))
                               : -2.0 * radius * std::cosh (omega * std::sqrt (zeta * zeta - 1.0));
    return { a1, radius * radius };
}

/** The numerator whose squared magnitude fits target * |denominator|^2 best relative to it,
    exact at DC. */
Biquad fitNumerator (const FitGrid& grid, double dcSquared, double a1, double a2) noexcept
{
    const auto denominatorAtDc = 1.0 + a1 + a2;
    const auto b0Term = dcSquared * denominatorAtDc * denominatorAtDc;

    // Weighted least squares for the Nyquist and middle terms: two normal equations.
    double uu = 0, uv = 0, vv = 0, uy = 0, vy = 0;
    for (size_t i = 0; i < (size_t) fitPoints; ++i)
    {
        const auto& basis = grid.basis[i];
        const auto wanted = std::max (grid.target[i] * basis.of (1.0, a1, a2), 1.0e-300);
        const auto u = basis.atNyquist / wanted, v = basis.between / wanted;
        const auto y = 1.0 - b0Term * basis.atDc / wanted;
        uu += u * u;
        uv += u * v;
        vv += v * v;
        uy += u * y;
        vy += v * y;
    }
    const auto determinant = uu * vv - uv * uv;
    if (! (std::abs (determinant) > 0.0))
        return { std::sqrt (b0Term), 0.0, 0.0, a1, a2 };
    const auto nyquistTerm = std::max (0.0, (uy * vv - vy * uv) / determinant);
    const auto middleTerm = (uu * vy - uv * uy) / determinant;

    // Back from the squared magnitude to coefficients: b0 + b1 + b2 and b0 - b1 + b2 are the
    // roots of the DC and Nyquist terms, -4 b0 b2 the middle term.
    const auto atDc = std::sqrt (b0Term), atNyquist = std::sqrt (nyquistTerm);
    const auto outer = 0.5 * (atDc + atNyquist);
    const auto b0 = 0.5 * (outer + std::sqrt (std::max (0.0, outer * outer + middleTerm)));
    const auto b2 = b0 > 0.0 ? -middleTerm / (4.0 * b0) : 0.0;
    return { b0, 0.5 * (atDc - atNyquist), b2, a1, a2 };
}

/** The largest difference, in dB, between the design's and the prototype's magnitudes. */
double worstErrorDb (const FitGrid& grid, const Biquad& b) noexcept
{
    double worst = 0.0;
    for (size_t i = 0; i < (size_t) fitPoints; ++i)
    {
        const auto& basis = grid.basis[i];
        const auto designed = basis.of (b.b0, b.b1, b.b2) / basis.of (1.0, b.a1, b.a2);
        worst = std::max (worst, std::abs (10.0 * std::log10 (std::max (designed, 1.0e-300) / grid.target[i])));
    }
    return worst;
}

/** Moves the numerator's zeros into the unit circle; the magnitude stays as it is. */
Biquad minimumPhase (Biquad b) noexcept
{
    const auto discriminant = b.b1 * b.b1 - 4.0 * b.b0 * b.b2;
    if (discriminant < 0.0)
    {
        // Complex zeros, both of radius sqrt (b2 / b0): reversing the numerator mirrors them.
        if (std::abs (b.b2) > std::abs (b.b0))
            std::swap (b.b0, b.b2);
        return b;
    }

    // Real zeros r1, r2 of b0 z^2 + b1 z + b2: each one outside becomes 1/r, the gain times r.
    const auto root = std::sqrt (discriminant);
    const auto q = -0.5 * (b.b1 + std::copysign (root, b.b1));
    auto r1 = juce::exactlyEqual (b.b0, 0.0) ? 0.0 : q / b.b0;
    auto r2 = juce::exactlyEqual (q, 0.0) ? 0.0 : b.b2 / q;
    auto gain = b.b0;
    for (auto* r : { &r1, &r2 })
    {
        if (std::abs (*r) > 1.0)
        {
            gain *= std::abs (*r);
            *r = 1.0 / *r;
        }
    }
    return { gain, -gain * (r1 + r2), gain * r1 * r2, b.a1, b.a2 };
}

Biquad designBoost (const Prototype& p, double sampleRate) noexcept
{
    const FitGrid grid (p, sampleRate);
    const auto omega = 2.0 * pi * p.frequency * std::sqrt (p.d0 / p.d2) / sampleRate;
    const auto zeta = p.d1 / (2.0 * std::sqrt (p.d0 * p.d2));
    const auto dcSquared = (p.n0 / p.d0) * (p.n0 / p.d0);

    auto tryPoles = [&] (double omegaScale, double zetaScale)
    {
        // A resonance at or beyond half the sample rate would fold back below it.
        const auto scaledZeta = zeta * zetaScale;
        const auto damped = scaledZeta < 1.0 ? std::sqrt (1.0 - scaledZeta * scaledZeta) : 1.0;
        const auto scaledOmega = std::min (omega * omegaScale, 0.98 * pi / damped);
        const auto [a1, a2] = poles (scaledOmega, scaledZeta);
        const auto b = fitNumerator (grid, dcSquared, a1, a2);
        return std::make_pair (worstErrorDb (grid, b), b);
    };

    auto [error, best] = tryPoles (1.0, 1.0);

    // A pattern search over the poles' frequency and damping, from the prototype's own.
    double omegaScale = 1.0, zetaScale = 1.0;
    for (double step = 0.2; error > goodEnoughDb && step >= 0.01;)
    {
        bool moved = false;
        for (const auto& [dOmega, dZeta] : { std::pair { step, 0.0 }, { -step, 0.0 }, { 0.0, step }, { 0.0, -step } })
        {
            if (omegaScale + dOmega <= 0.1 || zetaScale + dZeta <= 0.1)
                continue;
            const auto [candidateError, candidate] = tryPoles (omegaScale + dOmega, zetaScale + dZeta);
            if (candidateError < error)
            {
                error = candidateError;
                best = candidate;
                omegaScale += dOmega;
                zetaScale += dZeta;
                moved = true;
                break;
            }
        }
        if (! moved)
            step *= 0.5;
    }
    return minimumPhase (best);
}

Prototype reciprocal (const Prototype& p) noexcept
{
    return { p.d2, p.d1, p.d0, p.n2, p.n1, p.n0, p.frequency, false };
}

Biquad inverse (const Biquad& b) noexcept
{
    return { 1.0 / b.b0, b.a1 / b.b0, b.a2 / b.b0, b.b1 / b.b0, b.b2 / b.b0 };
}
} // namespace

Prototype peak (double frequency, double q, double gainDb) noexcept
{
    const auto a = amplitude (gainDb);
    return { 1.0, a / q, 1.0, 1.0, 1.0 / (a * q), 1.0, frequency, gainDb < 0.0 };
}

Prototype lowShelf (double frequency, double q, double gainDb) noexcept
{
    const auto a = amplitude (gainDb);
    const auto b = std::sqrt (a) / q;
    return { a, a * b, a * a, a, b, 1.0, frequency, gainDb < 0.0 };
}

Prototype highShelf (double frequency, double q, double gainDb) noexcept
{
    const auto a = amplitude (gainDb);
    const auto b = std::sqrt (a) / q;
    return { a * a, a * b, a, 1.0, b, a, frequency, gainDb < 0.0 };
}

Prototype lowPass (double frequency) noexcept { return { 0.0, 0.0, 1.0, 1.0, sqrt2, 1.0, frequency, false }; }

double magnitudeSquared (const Prototype& p, double hz) noexcept
{
    const std::complex<double> s (0.0, hz / p.frequency);
    return std::norm ((p.n2 * s * s + p.n1 * s + p.n0) / (p.d2 * s * s + p.d1 * s + p.d0));
}

Biquad design (const Prototype& p, double sampleRate) noexcept
{
    return p.cut ? inverse (designBoost (reciprocal (p), sampleRate)) : designBoost (p, sampleRate);
}

Biquad allPass (double frequency, double sampleRate) noexcept
{
    const auto [a1, a2] = poles (2.0 * pi * frequency / sampleRate, 1.0 / sqrt2);
    return { a2, a1, 1.0, a1, a2 };
}
} // namespace analog_match

#pragma once

#include "StateVariableFilter.h"

/** Second-order designs whose magnitude follows their analogue prototype up to the top of the
    audio band, where the bilinear transform squeezes a response towards half the sample rate.

    The poles are the prototype's, mapped by impulse invariance; the numerator is the one whose
    squared magnitude fits the prototype's best, in relative terms, at log-spaced frequencies
    from 20 Hz to 20 kHz (or 0.45 of the sample rate, when that is lower). Where that fit
    misses by more than a fifth of a decibel (a high shelf whose poles lie beyond half the
    sample rate, say), the poles' frequency and damping are searched for a better one. A cut
    is designed as the reciprocal of its boost, so that its notch is as exact as the boost's
    peak. The zeros are kept inside the unit circle. */
namespace analog_match
{
/** H(p) = (n2 p^2 + n1 p + n0) / (d2 p^2 + d1 p + d0), with p = s / (2 pi frequency). A cut
    is the reciprocal of the boost by as many dB. */
struct Prototype
{
    double n2, n1, n0, d2, d1, d0;
    double frequency;
    bool cut;
};

Prototype peak (double frequency, double q, double gainDb) noexcept;
Prototype lowShelf (double frequency, double q, double gainDb) noexcept;
Prototype highShelf (double frequency, double q, double gainDb) noexcept;
Prototype lowPass (double frequency) noexcept;

/** The prototype's squared magnitude at a frequency in Hz. */
double magnitudeSquared (const Prototype& prototype, double hz) noexcept;

inline bool operator== (const Prototype& a, const Prototype& b) noexcept
{
    using juce::exactlyEqual;
    return exactlyEqual (a.n2, b.n2) && exactlyEqual (a.n1, b.n1) && exactlyEqual (a.n0, b.n0) && exactlyEqual (a.d2, b.d2)
           && exactlyEqual (a.d1, b.d1) && exactlyEqual (a.d0, b.d0) && exactlyEqual (a.frequency, b.frequency) && a.cut == b.cut;
}

/** A digital biquad, a0 = 1. */
struct Biquad
{
    double b0, b1, b2, a1, a2;
};

/** The matched design of a prototype at a sample rate. */
Biquad design (const Prototype& prototype, double sampleRate) noexcept;

/** An all-pass with the poles of the Butterworth prototype at the frequency, matched as above;
    its magnitude is exactly flat. */
Biquad allPass (double frequency, double sampleRate) noexcept;

/** The state-variable coefficients of a design. */
inline StateVariableFilter::Coefficients toStateVariable (const Biquad& b) noexcept
{
    return StateVariableFilter::fromBiquad (b.b0, b.b1, b.b2, b.a1, b.a2);
}
} // namespace analog_match

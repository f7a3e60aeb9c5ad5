/*
 * Holds the expected parameter table, the labels of the chain-order choice and a helper that turns
 * a row's default into a normalised position. Each row is an aggregate filled in by position, so
 * its order of numbers must follow the field order of ParameterRow.
 */
#pragma once

#include <cmath>

// The published parameter set, written down independently of the plug-in's own layout code.
namespace expected
{
// Only floating rows apply their skew in defaultPosition; toggle and choice rows map linearly.
enum class Kind
{
    floating,
    toggle,
    choice
};

// Rows give min, max, step, skew and default in that order; the two trailing fields keep their
// defaults unless a row spells them out.
struct ParameterRow
{
    const char* id;
    const char* name;
    Kind kind;
    // defaultPosition raises the default's proportion of the range to the power of skew, and
    // ignores step.
    float min, max, step, skew, defaultValue;
    // Of all the rows, only hq sets this to false.
    bool automatable = true;
    /** The unit hosts show beside the value. */
    const char* label = "";
};

// The published parameter set, in host order.
inline const ParameterRow parameters[] = {
    { "ssl_hpfOn", "HPF On", Kind::toggle, 0, 1, 1, 1, 1 },
    { "ssl_hpfFreq", "HPF Freq", Kind::floating, 16, 350, 0.1f, 0.3f, 20 },
    { "ssl_lpfOn", "LPF On", Kind::toggle, 0, 1, 1, 1, 1 },
    { "ssl_lpfFreq", "LPF Freq", Kind::floating, 3000, 22000, 0.1f, 0.3f, 22000 },
    { "ssl_phaseInvert", "Phase Invert", Kind::toggle, 0, 1, 1, 1, 0 },
    { "ssl_phaseRotateOn", "Phase Rotate On", Kind::toggle, 0, 1, 1, 1, 0 },
    { "ssl_phaseFreq", "Phase Freq", Kind::floating, 20, 2000, 0.1f, 0.3f, 200 },
    { "ssl_eqOn", "EQ On", Kind::toggle, 0, 1, 1, 1, 1 },
    { "ssl_lfGain", "LF Gain", Kind::floating, -24, 24, 0.1f, 1, 0 },
    { "ssl_lfFreq", "LF Freq", Kind::floating, 30, 450, 0.1f, 0.3f, 200 },
    { "ssl_lfBell", "LF Bell", Kind::toggle, 0, 1, 1, 1, 0 },
    { "ssl_lmfGain", "LMF Gain", Kind::floating, -24, 24, 0.1f, 1, 0 },
    { "ssl_lmfFreq", "LMF Freq", Kind::floating, 200, 2500, 0.1f, 0.3f, 600 },
    { "ssl_lmfQ", "LMF Q", Kind::floating, 0.3f, 5, 0.01f, 1, 1 },
    { "ssl_hmfGain", "HMF Gain", Kind::floating, -24, 24, 0.1f, 1, 0 },
    { "ssl_hmfFreq", "HMF Freq", Kind::floating, 600, 7000, 0.1f, 0.3f, 3000 },
    { "ssl_hmfQ", "HMF Q", Kind::floating, 0.3f, 5, 0.01f, 1, 1 },
    { "ssl_hfGain", "HF Gain", Kind::floating, -24, 24, 0.1f, 1, 0 },
    { "ssl_hfFreq", "HF Freq", Kind::floating, 1500, 16000, 0.1f, 0.3f, 8000 },
    { "ssl_hfBell", "HF Bell", Kind::toggle, 0, 1, 1, 1, 0 },
    { "ssl_inputGain", "SSL Input Gain", Kind::floating, -24, 24, 0.1f, 1, 0 },
    { "ssl_outputGain", "SSL Output Gain", Kind::floating, -24, 24, 0.1f, 1, 0 },
    { "ssl_eqAutoGain", "EQ Auto Gain", Kind::toggle, 0, 1, 1, 1, 1 },
    { "fet_bypass", "1176 Bypass", Kind::toggle, 0, 1, 1, 1, 1 },
    { "fet_inputGain", "1176 Input", Kind::floating, -20, 40, 0.1f, 1, -4 },
    { "fet_outputGain", "1176 Output", Kind::floating, -40, 20, 0.1f, 1, 0 },
    { "ds_bypass", "De-Esser Bypass", Kind::toggle, 0, 1, 1, 1, 1 },
    { "ds_freq", "De-Esser Freq", Kind::floating, 1000, 12000, 0.1f, 0.3f, 4000 },
    { "ds_threshold", "De-Esser Threshold", Kind::floating, -48, 0, 0.1f, 1, -48 },
    { "ds_range", "De-Esser Range", Kind::floating, 0, 24, 0.1f, 1, 12 },
    { "ms_bypass", "MicroShift Bypass", Kind::toggle, 0, 1, 1, 1, 1 },
    { "ms_mix", "MicroShift Mix", Kind::floating, 0, 1, 0.001f, 1, 0 },
    { "ms_constPowerMix", "MicroShift Const Power Mix", Kind::toggle, 0, 1, 1, 1, 1 },
    { "chain_order", "Chain Order", Kind::choice, 0, 5, 1, 1, 0 },
    { "hq", "HQ", Kind::toggle, 0, 1, 1, 1, 0, false },
    { "fet_extKey", "1176 Ext Key", Kind::toggle, 0, 1, 1, 1, 0 },
    { "fet_keyHpf", "1176 Key HPF", Kind::floating, 20, 500, 0.1f, 0.3f, 20, true, "Hz" },
    { "fet_mix", "1176 Mix", Kind::floating, 0, 100, 0.1f, 1, 100, true, "%" },
    { "ds_extKey", "De-Esser Ext Key", Kind::toggle, 0, 1, 1, 1, 0 },
};

/** How many of the rows were published first: states and presets written before the rest
    hold only these. */
inline constexpr int firstPublished = 35;

// The six entries match chain_order's range of 0 to 5, so its default of 0 picks the first.
inline const char* const chainOrderItems[] = { "EQ > COMP > DE-ESS", "EQ > DE-ESS > COMP", "COMP > EQ > DE-ESS",
                                          "COMP > DE-ESS > EQ", "DE-ESS > EQ > COMP", "DE-ESS > COMP > EQ" };

/** The normalised position of a row's default, from its range's start, end and skew. */
inline float defaultPosition (const ParameterRow& row)
{
    // ssl_hpfFreq has a default of 20 in 16 to 350 with skew 0.3, so (4 / 334)^0.3 gives about
    // 0.265.
    if (row.kind == Kind::floating)
        return std::pow ((row.defaultValue - row.min) / (row.max - row.min), row.skew);
    // Toggles and choices give the plain proportion: ssl_hpfOn's default of 1 gives 1, and
    // chain_order's default of 0 gives 0.
    return (row.defaultValue - row.min) / (row.max - row.min);
}
} // namespace expected

/*
 * Holds a fixed table of key and text pairs and one lookup that turns a key into the editor's
 * tooltip text. Keys are parameter IDs such as ssl_hpfOn, or names of their own for meters,
 * handles and buttons. forKey scans the table in order and returns the first match, converted from
 * UTF-8, or an empty string. The table and the function are inline in a header, so every file that
 * includes it shares one definition, and the lookup needs no setup or call order.
 */
#pragma once

#include <juce_core/juce_core.h>

/** The one-line tooltips of the editor: what each control, meter and selector is and does.
    Controls are keyed by their parameter's ID, meters by a name of their own. */
namespace tooltips
{
// A pair of pointers to string literals: the table owns nothing, and the literals last for the
// whole program.
struct Entry
{
    // Compared with the requested key by juce::String equality, so a match must be exact,
    // including case.
    const char* key;
    // Kept as raw bytes and turned into a juce::String only through fromUTF8 in forKey, so
    // characters outside ASCII come through whole.
    const char* text; // UTF-8
};

// Only duplicates make the order matter, since the first entry with a key wins. The ranges in the
// texts are written out by hand and nothing here reads the parameters, so a changed range must be
// changed here too. The ms_mix text breaks its literal right after the escape so that the digits
// which follow are not read as part of the hex escape.
inline const Entry entries[] = {
    { "ssl_hpfOn", "HPF: switches the high-pass filter in" },
    { "ssl_hpfFreq", "HPF Hz: cutoff of the high-pass filter, 16 to 350 Hz" },
    { "ssl_lpfOn", "LPF: switches the low-pass filter in" },
    { "ssl_lpfFreq", "LPF Hz: cutoff of the low-pass filter, 3 to 22 kHz" },
    { "ssl_phaseInvert", "Invert: turns the signal's polarity over" },
    { "ssl_phaseRotateOn", "Rotate: switches in the phase-rotation all-pass" },
    { "ssl_phaseFreq", "Phase Hz: centre frequency of the phase rotation, 20 to 2000 Hz" },
    { "ssl_eqOn", "EQ ON: switches the four-band equaliser in" },
    { "ssl_eqAutoGain", "Auto Gain: lowers the output by half of the equaliser's boosts" },
    { "ssl_lfGain", "LF Gain: boost or cut of the low band, -24 to +24 dB" },
    { "ssl_lfFreq", "LF Freq: frequency of the low band, 30 to 450 Hz" },
    { "ssl_lfBell", "LF Bell: makes the low band a bell instead of a shelf" },
    { "ssl_lmfGain", "LMF Gain: boost or cut of the low-mid band, -24 to +24 dB" },
    { "ssl_lmfFreq", "LMF Freq: centre frequency of the low-mid band, 200 to 2500 Hz" },
    { "ssl_lmfQ", "LMF Q: width of the low-mid band, 0.3 (wide) to 5 (narrow)" },
    { "ssl_hmfGain", "HMF Gain: boost or cut of the high-mid band, -24 to +24 dB" },
    { "ssl_hmfFreq", "HMF Freq: centre frequency of the high-mid band, 600 to 7000 Hz" },
    { "ssl_hmfQ", "HMF Q: width of the high-mid band, 0.3 (wide) to 5 (narrow)" },
    { "ssl_hfGain", "HF Gain: boost or cut of the high band, -24 to +24 dB" },
    { "ssl_hfFreq", "HF Freq: frequency of the high band, 1.5 to 16 kHz" },
    { "ssl_hfBell", "HF Bell: makes the high band a bell instead of a shelf" },
    { "ssl_outputGain", "OUTPUT: the strip's output level, -24 to +24 dB" },
    { "fet_bypass", "Bypass: takes the compressor out of the signal" },
    { "fet_inputGain", "Input: drive into the compressor, -20 to +40 dB; more drive, more compression" },
    { "fet_outputGain", "Output: the compressor's make-up gain, -40 to +20 dB" },
    { "fet_mix", "Mix: how much of the compressed signal is heard, 0 to 100 %; below 100 the dry signal is mixed in, in time with it (parallel compression)" },
    { "fet_extKey", "Ext Key: the compressor listens to the Sidechain input instead of its own signal; with nothing connected there, it hears silence and does not compress" },
    { "fet_keyHpf", "Key HPF: a high-pass in what the compressor listens to, Off (20 Hz) to 500 Hz, so bass does not pump the signal" },
    { "ds_bypass", "Bypass: takes the de-esser out of the signal" },
    { "ds_extKey", "Ext Key: the de-esser listens to the highs of the Sidechain input instead of its own; with nothing connected there, it does not reduce" },
    { "ds_freq", "Freq: the de-esser works on what lies above this frequency, 1 to 12 kHz" },
    { "ds_threshold", "Thresh: sibilance above this level is reduced, -48 to 0 dB" },
    { "ds_range", "Range: the de-esser's largest reduction, 0 to 24 dB" },
    { "ms_bypass", "Bypass: takes MicroShift out of the signal" },
    { "ms_mix", "Mix: share of the two voices shifted by \xc2\xb1" "15 cents, 0 to 1" },
    { "ms_constPowerMix", "C-Mix: mixes the shifted voices at constant power instead of constant level" },
    { "chain_order", "Chain: the order of EQ, compressor and de-esser; MicroShift always comes last" },
    { "hq", "HQ: analogue EQ curves up to 20 kHz and a compressor without aliasing; adds 5 samples of latency" },
    { "responseView", "CURVE: shows the equaliser's response with handles to drag, over the spectrum of input and output" },
    { "filterHandle", "Drag: frequency. Double-click: reset" },
    { "bandHandle", "Drag: frequency and gain. Double-click: reset" },
    { "bellHandle", "Drag: frequency and gain. Wheel: Q. Double-click: reset" },
    { "undo", "Undo the last edit (Ctrl+Z)" },
    { "redo", "Redo the edit undone (Ctrl+Shift+Z or Ctrl+Y)" },
    { "slotA", "A: compare with setting B; each keeps its own values" },
    { "slotB", "B: compare with setting A; each keeps its own values" },
    { "inputMeter", "IN: input level in dBFS, RMS bar with peak and peak hold" },
    { "outputMeter", "OUT: output level in dBFS, RMS bar with peak and peak hold" },
    { "compressorGrMeter", "GR: the compressor's gain reduction in dB" },
    { "deEsserGrMeter", "DS GR: the de-esser's gain reduction in dB" },
    { "correlationMeter", "PHASE: correlation of left and right, from -1 (opposed) to +1 (mono)" },
};

/** The tooltip for a key; empty when the table has none. */
inline juce::String forKey (const juce::String& key)
{
    // A linear scan, one string comparison per entry until a match is found.
    for (const auto& entry : entries)
        if (key == entry.key)
            return juce::String::fromUTF8 (entry.text);
    // An unknown key, or an empty one, gives an empty String, which the caller can test with
    // isEmpty().
    return {};
}
} // namespace tooltips

#pragma once

#include "../PluginProcessor.h"

/** The console section's response as the editor draws it. A console section of its own, set
    from the parameters the way the audio's is, designs its filters with the same code; the
    curve is their response at the current sample rate. */
class ResponseCurve
{
public:
    explicit ResponseCurve (const TovrinChannelStripProcessor& processor);

    /** The stages that have a curve and a handle of their own, left to right. */
    enum class Stage
    {
        hpf,
        lf,
        lmf,
        hmf,
        hf,
        lpf
    };
    static constexpr std::array<Stage, 6> stages { Stage::hpf, Stage::lf, Stage::lmf, Stage::hmf, Stage::hf, Stage::lpf };

    /** Takes the parameters' current values and the processor's sample rate. */
    void update();

    /** The whole response in dB: the filters and bands that run, with auto gain's offset. */
    double totalDb (double frequency) const noexcept { return strip.responseDb (frequency); }

    /** One stage's own response in dB; 0 where it does not run. */
    double stageDb (Stage stage, double frequency) const noexcept;

    /** Whether the stage runs (a filter switched in, a band with gain while the EQ is in). */
    bool isRunning (Stage stage) const noexcept;

    const SSLStrip& settings() const noexcept { return strip; }

    /** The sample rate drawn for before the host prepared the processor. */
    static constexpr double defaultSampleRate = 48000.0;

private:
    const StateVariableFilter& filterOf (Stage stage) const noexcept;

    const TovrinChannelStripProcessor& processor;
    SSLStrip strip;
};

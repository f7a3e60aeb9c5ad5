#pragma once

#include "metering/AnalyzerTap.h"
#include "state/EditHistory.h"
#include "state/PresetLibrary.h"
#include "dsp/DeEsser.h"
#include "dsp/FET1176.h"
#include "dsp/MicroPitch.h"
#include "dsp/SSLStrip.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class TovrinChannelStripProcessor : public juce::AudioProcessor,
                                    private juce::AudioProcessorParameter::Listener
{
public:
    TovrinChannelStripProcessor();
    ~TovrinChannelStripProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    /** The host's bypass: the input, delayed by the latency reported. */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;

    /** The ring-out told to hosts, which covers every setting's. */
    static constexpr double tailSeconds = 3.0;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** The user's presets folder, created (with missing parents) when it does not exist. */
    juce::File getPresetsFolder() const;

    juce::AudioProcessorValueTreeState apvts;

    SSLStrip sslStrip;
    FET1176 fet1176;
    DeEsser deEsser;
    MicroPitch microPitch;

    std::atomic<float> inputPeakDb { -60.0f };
    std::atomic<float> inputRmsDb { -60.0f };
    std::atomic<float> outputPeakDb { -60.0f };
    std::atomic<float> outputRmsDb { -60.0f };
    std::atomic<float> correlation { 0.0f };

    /** The input and output for the editor's spectrum analyzer, copied only while it is shown. */
    AnalyzerTap analyzerTap;

    /** Whether blocks of silence that would change nothing are skipped (the default). Off,
        every block runs through the modules: the reference the skipping is measured against. */
    bool skipsSilence = true;

    /** True while blocks of silence are skipped: the input has been silent and every state
        of the chain has decayed. */
    bool isSkippingSilence() const noexcept { return skippingSilence; }

    /** Writes the console parameters into a console section's settings (the strip's own, or
        a copy that only draws its response); true when a setting that shapes its filters
        changed. */
    bool writeConsoleSettings (SSLStrip& strip) const;

    /** The preset files, which the editor's preset bar lists, saves and loads. */
    PresetLibrary presets { apvts, JucePlugin_Name };

    /** The setting not in use of the two the user compares; kept in the state. */
    ABComparison abComparison { *this };

    /** Undo and redo of the user's edits in the editor, kept while the processor lives. */
    EditHistory editHistory { *this, abComparison };

private:
    /** The parameters' live values, looked up by ID once at construction. */
    struct ParameterValues
    {
        explicit ParameterValues (juce::AudioProcessorValueTreeState& state);

        std::atomic<float>*hpfOn, *hpfFreq, *lpfOn, *lpfFreq, *phaseInvert, *phaseRotateOn, *phaseFreq, *eqOn,
            *lfGain, *lfFreq, *lfBell, *lmfGain, *lmfFreq, *lmfQ, *hmfGain, *hmfFreq, *hmfQ, *hfGain, *hfFreq,
            *hfBell, *sslInputGain, *sslOutputGain, *eqAutoGain;
        std::atomic<float>*fetBypass, *fetInputGain, *fetOutputGain;
        std::atomic<float>*dsBypass, *dsFreq, *dsThreshold, *dsRange;
        std::atomic<float>*msBypass, *msMix, *msConstPowerMix;
        std::atomic<float>* chainOrder;
        std::atomic<float>* hq;
        std::atomic<float>*fetExtKey, *fetKeyHpf, *fetMix, *dsExtKey;
    };

    /** "hq" changes the latency: the compressor's oversampling filters delay the signal. */
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;
    void reportLatency (bool highQuality);

    void writeCompressorSettings();
    void writeDeEsserSettings();
    void writeMicroShiftSettings();
    void runReorderableChain (juce::dsp::AudioBlock<float>& block);

    /** Whether every module has settled so far that a silent block would change nothing
        but the positions in time that skipSilentBlock moves on; hasSettled reads the delay
        lines, staysSettled is the cheap check for when they were cleared. */
    bool reorderableChainHasSettled() noexcept;
    bool chainHasSettled() noexcept;
    bool chainStaysSettled() noexcept;

    /** Answers a silent block without running the modules, when the chain has stayed
        settled since it was found so; returns whether it did. */
    bool skipSilentBlock (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& key) noexcept;

    /** The main input's channels of the host's buffer, which become the output's. */
    juce::AudioBuffer<float> mainChannelsOf (juce::AudioBuffer<float>& hostBuffer) const noexcept;

    /** The key's channels of the host's buffer; none when its bus is off or missing. */
    juce::AudioBuffer<float> keyChannelsOf (juce::AudioBuffer<float>& hostBuffer) const noexcept;

    /** Whether the block is silent, and so is the key where a detector listens to it. */
    bool isSilentWithKey (const juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& key) const noexcept;

    /** The key bus's channels as the detectors of mainChannels channels hear them, in
        keyBuffer; empty when the host gives no key. */
    juce::dsp::AudioBlock<const float> keyFor (const juce::AudioBuffer<float>& keyBus, int mainChannels) noexcept;

    ParameterValues parameterValues { apvts };
    /** Every parameter at its default: the "Default" program, and the base of the others. */
    const juce::ValueTree defaultState { apvts.copyState() };
    int currentProgram = 0;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> bypassDelay { 64 };
    juce::AudioBuffer<float> keyBuffer;
    bool bypassedLastBlock = false;
    int activeChainOrder = 0;
    bool skippingSilence = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TovrinChannelStripProcessor)
};

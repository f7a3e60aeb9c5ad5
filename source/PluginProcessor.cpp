#include "PluginProcessor.h"
#include "state/FactoryPresets.h"
#include "metering/Metering.h"
#include "PluginEditor.h"
#include "state/StateDocument.h"
#include "state/TypedValueParameter.h"

namespace
{
constexpr int parameterVersionHint = 1;

std::unique_ptr<juce::AudioParameterFloat> makeFloat (const char* id, const char* name,
                                                      float min, float max, float step,
                                                      float skew, float defaultValue)
{
    return std::make_unique<TypedValueParameter> (juce::ParameterID { id, parameterVersionHint },
                                                  name,
                                                  juce::NormalisableRange<float> (min, max, step, skew),
                                                  defaultValue);
}

/** A continuous parameter with a unit that hosts show beside its value. */
std::unique_ptr<juce::AudioParameterFloat> makeFloatIn (const char* id, const char* name, float min, float max,
                                                        float step, float skew, float defaultValue,
                                                        juce::AudioParameterFloatAttributes attributes)
{
    return std::make_unique<TypedValueParameter> (juce::ParameterID { id, parameterVersionHint }, name,
                                                  juce::NormalisableRange<float> (min, max, step, skew), defaultValue,
                                                  attributes);
}

std::unique_ptr<juce::AudioParameterBool> makeSwitch (const char* id, const char* name, bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, parameterVersionHint },
                                                       name, defaultValue);
}

constexpr float frequencySkew = 0.3f;
constexpr float linearSkew = 1.0f;

/** The attribute of a host state that names the program the host chose last, when not the first:
    a host that restores the state shows that program again. */
const juce::Identifier programAttribute { "program" };

/** The host state block's first four bytes, as JUCE's copyXmlToBinary writes them. */
constexpr juce::uint32 stateMagicNumber = 0x21324356;

} // namespace

TovrinChannelStripProcessor::TovrinChannelStripProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false)),
      apvts (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    // The tree's timer copies the parameters' values into its ValueTree 2 to 50 times a second,
    // editor or not, and each tick is a message in the plug-in's queue, whose socket the VST3
    // wrapper registers with the host's run loop. JUCE's VST3 hosting calls that socket's handler
    // through its run loop after freeing it when the host deletes its last instance in the same
    // round of its loop as a waiting tick. Everything here reads the tree through copyState or
    // replaceState, which copy the values themselves, so the timer is stopped. (It is a private
    // base of the tree, which only a C-style cast reaches.)
    ((juce::Timer&) apvts).stopTimer();
    presets.writeMissingPresets();
    apvts.getParameter ("hq")->addListener (this);
}

TovrinChannelStripProcessor::~TovrinChannelStripProcessor()
{
    apvts.getParameter ("hq")->removeListener (this);
}

void TovrinChannelStripProcessor::parameterValueChanged (int, float newValue)
{
    // Called on the thread that changed "hq". The LV2 wrapper reads the latency with every
    // block. The VST3 wrapper tells its host at once on the message thread, but from any other
    // thread it posts a message: from an audio thread (a host passing values with a block) that
    // is a system call, and JUCE's VST3 hosting can dispatch a plug-in's message after deleting
    // the instance. A change there is told when the host next activates the plug-in, which
    // prepares it; a restored state tells its latency itself.
    if (wrapperType != wrapperType_VST3 || juce::MessageManager::existsAndIsCurrentThread())
        reportLatency (newValue > 0.5f);
}

void TovrinChannelStripProcessor::parameterGestureChanged (int, bool) {}

void TovrinChannelStripProcessor::reportLatency (bool highQuality)
{
    setLatencySamples (highQuality ? fet1176.highQualityLatency() : 0);
}

juce::AudioProcessorValueTreeState::ParameterLayout TovrinChannelStripProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (makeSwitch ("ssl_hpfOn", "HPF On", true),
                makeFloat ("ssl_hpfFreq", "HPF Freq", 16.0f, 350.0f, 0.1f, frequencySkew, 20.0f),
                makeSwitch ("ssl_lpfOn", "LPF On", true),
                makeFloat ("ssl_lpfFreq", "LPF Freq", 3000.0f, 22000.0f, 0.1f, frequencySkew, 22000.0f),
                makeSwitch ("ssl_phaseInvert", "Phase Invert", false),
                makeSwitch ("ssl_phaseRotateOn", "Phase Rotate On", false),
                makeFloat ("ssl_phaseFreq", "Phase Freq", 20.0f, 2000.0f, 0.1f, frequencySkew, 200.0f),
                makeSwitch ("ssl_eqOn", "EQ On", true),
                makeFloat ("ssl_lfGain", "LF Gain", -24.0f, 24.0f, 0.1f, linearSkew, 0.0f),
                makeFloat ("ssl_lfFreq", "LF Freq", 30.0f, 450.0f, 0.1f, frequencySkew, 200.0f),
                makeSwitch ("ssl_lfBell", "LF Bell", false),
                makeFloat ("ssl_lmfGain", "LMF Gain", -24.0f, 24.0f, 0.1f, linearSkew, 0.0f),
                makeFloat ("ssl_lmfFreq", "LMF Freq", 200.0f, 2500.0f, 0.1f, frequencySkew, 600.0f),
                makeFloat ("ssl_lmfQ", "LMF Q", 0.3f, 5.0f, 0.01f, linearSkew, 1.0f),
                makeFloat ("ssl_hmfGain", "HMF Gain", -24.0f, 24.0f, 0.1f, linearSkew, 0.0f),
                makeFloat ("ssl_hmfFreq", "HMF Freq", 600.0f, 7000.0f, 0.1f, frequencySkew, 3000.0f),
                makeFloat ("ssl_hmfQ", "HMF Q", 0.3f, 5.0f, 0.01f, linearSkew, 1.0f),
                makeFloat ("ssl_hfGain", "HF Gain", -24.0f, 24.0f, 0.1f, linearSkew, 0.0f),
                makeFloat ("ssl_hfFreq", "HF Freq", 1500.0f, 16000.0f, 0.1f, frequencySkew, 8000.0f),
                makeSwitch ("ssl_hfBell", "HF Bell", false),
                makeFloat ("ssl_inputGain", "SSL Input Gain", -24.0f, 24.0f, 0.1f, linearSkew, 0.0f),
                makeFloat ("ssl_outputGain", "SSL Output Gain", -24.0f, 24.0f, 0.1f, linearSkew, 0.0f),
                makeSwitch ("ssl_eqAutoGain", "EQ Auto Gain", true),
                makeSwitch ("fet_bypass", "1176 Bypass", true),
                makeFloat ("fet_inputGain", "1176 Input", -20.0f, 40.0f, 0.1f, linearSkew, -4.0f),
                makeFloat ("fet_outputGain", "1176 Output", -40.0f, 20.0f, 0.1f, linearSkew, 0.0f),
                makeSwitch ("ds_bypass", "De-Esser Bypass", true),
                makeFloat ("ds_freq", "De-Esser Freq", 1000.0f, 12000.0f, 0.1f, frequencySkew, 4000.0f),
                makeFloat ("ds_threshold", "De-Esser Threshold", -48.0f, 0.0f, 0.1f, linearSkew, -48.0f),
                makeFloat ("ds_range", "De-Esser Range", 0.0f, 24.0f, 0.1f, linearSkew, 12.0f),
                makeSwitch ("ms_bypass", "MicroShift Bypass", true),
                makeFloat ("ms_mix", "MicroShift Mix", 0.0f, 1.0f, 0.001f, linearSkew, 0.0f),
                makeSwitch ("ms_constPowerMix", "MicroShift Const Power Mix", true),
                std::make_unique<juce::AudioParameterChoice> (
                    juce::ParameterID { "chain_order", parameterVersionHint }, "Chain Order",
                    juce::StringArray { "EQ > COMP > DE-ESS", "EQ > DE-ESS > COMP", "COMP > EQ > DE-ESS",
                                        "COMP > DE-ESS > EQ", "DE-ESS > EQ > COMP", "DE-ESS > COMP > EQ" },
                    0),
                // A quality setting, not a musical one: hosts do not automate it.
                std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "hq", parameterVersionHint }, "HQ", false,
                                                            juce::AudioParameterBoolAttributes().withAutomatable (false)),
                makeSwitch ("fet_extKey", "1176 Ext Key", false),
                makeFloatIn ("fet_keyHpf", "1176 Key HPF", FET1176::keyHighPassOff, FET1176::highestKeyHighPass, 0.1f,
                             frequencySkew, FET1176::keyHighPassOff,
                             juce::AudioParameterFloatAttributes().withLabel ("Hz").withStringFromValueFunction (
                                 [] (float hz, int) { return hz <= FET1176::keyHighPassOff ? juce::String ("Off") : juce::String (hz, 1); })),
                makeFloatIn ("fet_mix", "1176 Mix", 0.0f, 100.0f, 0.1f, linearSkew, 100.0f,
                             juce::AudioParameterFloatAttributes().withLabel ("%")),
                makeSwitch ("ds_extKey", "De-Esser Ext Key", false));

    return layout;
}

const juce::String TovrinChannelStripProcessor::getName() const { return JucePlugin_Name; }

TovrinChannelStripProcessor::ParameterValues::ParameterValues (juce::AudioProcessorValueTreeState& state)
{
    auto raw = [&state] (const char* id)
    {
        auto* value = state.getRawParameterValue (id);
        jassert (value != nullptr);
        return value;
    };

    hpfOn = raw ("ssl_hpfOn");
    hpfFreq = raw ("ssl_hpfFreq");
    lpfOn = raw ("ssl_lpfOn");
    lpfFreq = raw ("ssl_lpfFreq");
    phaseInvert = raw ("ssl_phaseInvert");
    phaseRotateOn = raw ("ssl_phaseRotateOn");
    phaseFreq = raw ("ssl_phaseFreq");
    eqOn = raw ("ssl_eqOn");
    lfGain = raw ("ssl_lfGain");
    lfFreq = raw ("ssl_lfFreq");
    lfBell = raw ("ssl_lfBell");
    lmfGain = raw ("ssl_lmfGain");
    lmfFreq = raw ("ssl_lmfFreq");
    lmfQ = raw ("ssl_lmfQ");
    hmfGain = raw ("ssl_hmfGain");
    hmfFreq = raw ("ssl_hmfFreq");
    hmfQ = raw ("ssl_hmfQ");
    hfGain = raw ("ssl_hfGain");
    hfFreq = raw ("ssl_hfFreq");
    hfBell = raw ("ssl_hfBell");
    sslInputGain = raw ("ssl_inputGain");
    sslOutputGain = raw ("ssl_outputGain");
    eqAutoGain = raw ("ssl_eqAutoGain");
    fetBypass = raw ("fet_bypass");
    fetInputGain = raw ("fet_inputGain");
    fetOutputGain = raw ("fet_outputGain");
    dsBypass = raw ("ds_bypass");
    dsFreq = raw ("ds_freq");
    dsThreshold = raw ("ds_threshold");
    dsRange = raw ("ds_range");
    msBypass = raw ("ms_bypass");
    msMix = raw ("ms_mix");
    msConstPowerMix = raw ("ms_constPowerMix");
    chainOrder = raw ("chain_order");
    hq = raw ("hq");
    fetExtKey = raw ("fet_extKey");
    fetKeyHpf = raw ("fet_keyHpf");
    fetMix = raw ("fet_mix");
    dsExtKey = raw ("ds_extKey");
}

void TovrinChannelStripProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) samplesPerBlock,
                                        (juce::uint32) getTotalNumOutputChannels() };
    sslStrip.prepare (spec);
    fet1176.mix = parameterValues.fetMix->load() / 100.0f; // playback starts at the mix set, not gliding to it
    fet1176.prepare (spec);
    deEsser.prepare (spec);
    microPitch.prepare (spec);
    bypassDelay.prepare (spec);
    keyBuffer.setSize ((int) spec.numChannels, std::max (samplesPerBlock, 1));
    skippingSilence = false;
    // A host reads the latency when it activates the plug-in, on whichever thread it does so.
    reportLatency (parameterValues.hq->load() > 0.5f);
}

void TovrinChannelStripProcessor::releaseResources() {}

bool TovrinChannelStripProcessor::writeConsoleSettings (SSLStrip& s) const
{
    const auto& p = parameterValues;
    bool filtersChanged = false;

    // Frequencies, band gains, Qs and the bell switches shape coefficients; the rest does not.
    auto shaping = [&filtersChanged] (float& setting, float value)
    {
        filtersChanged = filtersChanged || ! juce::exactlyEqual (setting, value);
        setting = value;
    };
    auto shapingSwitch = [&filtersChanged] (bool& setting, float value)
    {
        const auto on = value > 0.5f;
        filtersChanged = filtersChanged || setting != on;
        setting = on;
    };

    s.hpfOn = p.hpfOn->load() > 0.5f;
    shaping (s.hpfFreq, p.hpfFreq->load());
    s.lpfOn = p.lpfOn->load() > 0.5f;
    shaping (s.lpfFreq, p.lpfFreq->load());
    s.phaseInvert = p.phaseInvert->load() > 0.5f;
    s.phaseRotateOn = p.phaseRotateOn->load() > 0.5f;
    shaping (s.phaseFreq, p.phaseFreq->load());
    s.eqOn = p.eqOn->load() > 0.5f;
    shaping (s.lfGain, p.lfGain->load());
    shaping (s.lfFreq, p.lfFreq->load());
    shapingSwitch (s.lfBell, p.lfBell->load());
    shaping (s.lmfGain, p.lmfGain->load());
    shaping (s.lmfFreq, p.lmfFreq->load());
    shaping (s.lmfQ, p.lmfQ->load());
    shaping (s.hmfGain, p.hmfGain->load());
    shaping (s.hmfFreq, p.hmfFreq->load());
    shaping (s.hmfQ, p.hmfQ->load());
    shaping (s.hfGain, p.hfGain->load());
    shaping (s.hfFreq, p.hfFreq->load());
    shapingSwitch (s.hfBell, p.hfBell->load());
    s.inputGain = p.sslInputGain->load();
    s.outputGain = p.sslOutputGain->load();
    s.eqAutoGain = p.eqAutoGain->load() > 0.5f;
    shapingSwitch (s.highQuality, p.hq->load());
    return filtersChanged;
}

void TovrinChannelStripProcessor::writeCompressorSettings()
{
    const auto& p = parameterValues;
    fet1176.bypass = p.fetBypass->load() > 0.5f;
    fet1176.highQuality = p.hq->load() > 0.5f;
    if (fet1176.bypass)
        fet1176.gainReductionDb.store (0.0f);

    fet1176.inputGain = p.fetInputGain->load();
    fet1176.outputGain = p.fetOutputGain->load();
    fet1176.updateGains();

    fet1176.externalKey = p.fetExtKey->load() > 0.5f;
    fet1176.mix = p.fetMix->load() / 100.0f;
    const auto keyHighPass = p.fetKeyHpf->load();
    if (! juce::exactlyEqual (fet1176.keyHighPass, keyHighPass))
    {
        fet1176.keyHighPass = keyHighPass;
        fet1176.updateKeyFilter();
    }
}

void TovrinChannelStripProcessor::writeDeEsserSettings()
{
    const auto& p = parameterValues;
    const auto bypass = p.dsBypass->load();
    const auto freq = p.dsFreq->load();

    deEsser.enabled = bypass <= 0.5f;
    const auto freqChanged = ! juce::exactlyEqual (deEsser.freq, freq);
    deEsser.freq = freq;
    deEsser.threshold = p.dsThreshold->load();
    deEsser.range = p.dsRange->load();
    deEsser.externalKey = p.dsExtKey->load() > 0.5f;

    if (freqChanged)
        deEsser.updateFilter();
}

void TovrinChannelStripProcessor::writeMicroShiftSettings()
{
    const auto& p = parameterValues;
    microPitch.bypass = p.msBypass->load() > 0.5f;
    microPitch.mix = p.msMix->load();
    microPitch.mixSmoothed.setTargetValue (microPitch.mix);
    microPitch.constPowerMix = p.msConstPowerMix->load() > 0.5f;
}

void TovrinChannelStripProcessor::runReorderableChain (juce::dsp::AudioBlock<float>& block)
{
    enum Stage
    {
        eq,
        comp,
        deEss
    };
    static constexpr Stage orders[6][3] = { { eq, comp, deEss }, { eq, deEss, comp }, { comp, eq, deEss },
                                            { comp, deEss, eq }, { deEss, eq, comp }, { deEss, comp, eq } };

    auto index = (int) parameterValues.chainOrder->load();
    if (index < 0 || index > 5)
        index = 0;

    // Filter state left by one order would otherwise ring into the modules of the next: with
    // the order switched block by block the states feed each other and grow without bound.
    if (index != activeChainOrder)
    {
        sslStrip.resetFilterState();
        deEsser.filters.reset();
        activeChainOrder = index;
    }

    for (const auto stage : orders[index])
    {
        switch (stage)
        {
            case eq:    sslStrip.process (block); break;
            case comp:  fet1176.process (block); break;
            case deEss: deEsser.process (block); break;
        }
    }
}

bool TovrinChannelStripProcessor::reorderableChainHasSettled() noexcept
{
    return sslStrip.hasSettled() && fet1176.hasSettled() && deEsser.hasSettled();
}

bool TovrinChannelStripProcessor::chainHasSettled() noexcept
{
    // The delay lines are read last: only when everything else has settled.
    return reorderableChainHasSettled() && microPitch.hasSettled();
}

bool TovrinChannelStripProcessor::chainStaysSettled() noexcept
{
    return reorderableChainHasSettled() && microPitch.staysSettled();
}

// The host's buffer holds the main input, which becomes the output, then the key's channels;
// each part is taken as far as the buffer holds it.
juce::AudioBuffer<float> TovrinChannelStripProcessor::mainChannelsOf (juce::AudioBuffer<float>& hostBuffer) const noexcept
{
    const auto channels = std::min (hostBuffer.getNumChannels(), std::max (getMainBusNumInputChannels(), getMainBusNumOutputChannels()));
    return { hostBuffer.getArrayOfWritePointers(), channels, hostBuffer.getNumSamples() };
}

juce::AudioBuffer<float> TovrinChannelStripProcessor::keyChannelsOf (juce::AudioBuffer<float>& hostBuffer) const noexcept
{
    const auto* bus = getBus (true, 1);
    if (bus == nullptr || ! bus->isEnabled())
        return {};
    const auto first = getChannelIndexInProcessBlockBuffer (true, 1, 0);
    const auto channels = bus->getNumberOfChannels();
    if (first + channels > hostBuffer.getNumChannels())
        return {};
    return { hostBuffer.getArrayOfWritePointers() + first, channels, hostBuffer.getNumSamples() };
}

bool TovrinChannelStripProcessor::isSilentWithKey (const juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& key) const noexcept
{
    const auto keyHeard = fet1176.externalKey || deEsser.externalKey;
    return metering::isSilent (buffer) && (! keyHeard || metering::isSilent (key));
}

juce::dsp::AudioBlock<const float> TovrinChannelStripProcessor::keyFor (const juce::AudioBuffer<float>& keyBus, int mainChannels) noexcept
{
    const auto n = keyBus.getNumSamples();
    if (keyBus.getNumChannels() == 0 || n > keyBuffer.getNumSamples() || mainChannels > keyBuffer.getNumChannels())
        return {};

    // A key with the signal's channels is heard as it is; a mono key feeds every channel's
    // detector, a stereo one both sides mixed for a mono signal.
    if (keyBus.getNumChannels() == mainChannels)
        return juce::dsp::AudioBlock<const float> (keyBus);
    for (int c = 0; c < mainChannels; ++c)
    {
        if (keyBus.getNumChannels() == 1)
            keyBuffer.copyFrom (c, 0, keyBus, 0, 0, n);
        else
        {
            keyBuffer.copyFrom (c, 0, keyBus.getReadPointer (0), n, 0.5f);
            keyBuffer.addFrom (c, 0, keyBus, 1, 0, n, 0.5f);
        }
    }
    return juce::dsp::AudioBlock<const float> (keyBuffer).getSubsetChannelBlock (0, (size_t) mainChannels).getSubBlock (0, (size_t) n);
}

bool TovrinChannelStripProcessor::skipSilentBlock (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& key) noexcept
{
    skippingSilence = skippingSilence && isSilentWithKey (buffer, key) && chainStaysSettled();
    if (! skippingSilence)
        return false;

    // What the modules would give: zeros (of one sign), the meters' floors, no reduction.
    buffer.clear();
    if (! microPitch.bypass)
        microPitch.skipSilence ((size_t) buffer.getNumChannels(), (size_t) buffer.getNumSamples());

    for (auto* meter : { &inputPeakDb, &inputRmsDb, &outputPeakDb, &outputRmsDb })
        meter->store (metering::floorDb);
    correlation.store (metering::correlationOfSilence (buffer.getNumChannels()));
    fet1176.gainReductionDb.store (0.0f);
    deEsser.gainReductionDb.store (0.0f);
    analyzerTap.pushSilence (buffer.getNumSamples());
    return true;
}

void TovrinChannelStripProcessor::processBlockBypassed (juce::AudioBuffer<float>& hostBuffer, juce::MidiBuffer&)
{
    auto buffer = mainChannelsOf (hostBuffer);
    if (! bypassedLastBlock)
        bypassDelay.reset();
    bypassedLastBlock = true;

    if (getLatencySamples() == 0)
        return;
    bypassDelay.setDelay ((float) getLatencySamples());
    juce::dsp::AudioBlock<float> block (buffer);
    bypassDelay.process (juce::dsp::ProcessContextReplacing<float> (block));
}

void TovrinChannelStripProcessor::processBlock (juce::AudioBuffer<float>& hostBuffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    auto buffer = mainChannelsOf (hostBuffer);
    const auto keyBus = keyChannelsOf (hostBuffer);
    bypassedLastBlock = false;

    const auto consoleFiltersChanged = writeConsoleSettings (sslStrip);
    sslStrip.updateGains();
    if (consoleFiltersChanged)
        sslStrip.updateFilters();
    writeCompressorSettings();
    writeDeEsserSettings();
    writeMicroShiftSettings();

    if (skipSilentBlock (buffer, keyBus))
        return;

    const auto silentInput = skipsSilence && isSilentWithKey (buffer, keyBus);
    inputPeakDb.store (metering::peakDb (buffer));
    inputRmsDb.store (metering::rmsDb (buffer));
    analyzerTap.push (AnalyzerTap::Point::input, buffer);

    const auto key = fet1176.externalKey || deEsser.externalKey ? keyFor (keyBus, buffer.getNumChannels())
                                                                : juce::dsp::AudioBlock<const float>();
    fet1176.key = key;
    deEsser.key = key;

    juce::dsp::AudioBlock<float> block (buffer);
    runReorderableChain (block);
    // The key may point into the host's buffer, which is the host's again after this block.
    fet1176.key = {};
    deEsser.key = {};

    if (! microPitch.bypass && block.getNumSamples() > 0)
        microPitch.process (block);

    outputPeakDb.store (metering::peakDb (buffer));
    outputRmsDb.store (metering::rmsDb (buffer));
    correlation.store (metering::correlation (buffer));
    analyzerTap.push (AnalyzerTap::Point::output, buffer);

    // Once a silent block has left every state decayed, the next silent blocks are skipped.
    // What decayed below the settled level is cleared, so that skipping is the same as
    // running silence through the modules.
    if (silentInput && chainHasSettled())
    {
        sslStrip.clearSettledState();
        fet1176.clearSettledState();
        deEsser.clearSettledState();
        microPitch.clearSettledState();
        skippingSilence = true;
    }
}

// The longest-ringing settings known (resonant bands at their lowest frequencies boosted by
// 24 dB, every gain at its top, MicroShift fully wet) fall below -150 dBFS within 0.9 s of the
// input stopping, and every state has settled, so that silence is skipped, within 2.5 s (the
// compressor's envelope comes to rest last); the tail told to the host covers both.
double TovrinChannelStripProcessor::getTailLengthSeconds() const { return tailSeconds; }
bool TovrinChannelStripProcessor::acceptsMidi() const { return false; }
bool TovrinChannelStripProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* TovrinChannelStripProcessor::createEditor()
{
    return new TovrinChannelStripEditor (*this);
}

bool TovrinChannelStripProcessor::hasEditor() const { return true; }

// The programs a host lists in its own preset menu: "Default", every parameter at its default,
// then the factory presets as shipped. Choosing one loads its document as the preset bar loads
// the preset's file.
int TovrinChannelStripProcessor::getNumPrograms() { return 1 + (int) factory_presets::all().size(); }
int TovrinChannelStripProcessor::getCurrentProgram() { return currentProgram; }

void TovrinChannelStripProcessor::setCurrentProgram (int index)
{
    if (! juce::isPositiveAndBelow (index, getNumPrograms()))
        return;

    currentProgram = index;
    const auto document = index == 0 ? defaultState : factory_presets::stateOf (factory_presets::all()[(size_t) index - 1], defaultState);
    if (auto xml = document.createXml())
        state_document::replaceState (apvts, *xml);
}

const juce::String TovrinChannelStripProcessor::getProgramName (int index)
{
    if (index == 0)
        return "Default";
    return juce::isPositiveAndBelow (index, getNumPrograms()) ? factory_presets::all()[(size_t) index - 1].name : "";
}

void TovrinChannelStripProcessor::changeProgramName (int, const juce::String&) {}

void TovrinChannelStripProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = apvts.copyState().createXml())
    {
        abComparison.writeTo (*xml);
        if (currentProgram != 0)
            xml->setAttribute (programAttribute, currentProgram);
        copyXmlToBinary (*xml, destData);
    }
}

void TovrinChannelStripProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The block: the magic number, the text's length in bytes, the text. A length beyond the
    // block reads to the end of the block.
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != stateMagicNumber)
        return;

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (auto xml = state_document::parse (static_cast<const char*> (data) + 8, std::min (sizeInBytes - 8, length)))
    {
        const auto comparison = ABComparison::takeFrom (*xml);
        const auto program = xml->getIntAttribute (programAttribute);
        xml->removeAttribute (programAttribute);
        if (state_document::replaceState (apvts, *xml))
        {
            abComparison.restore (comparison.get());
            currentProgram = juce::isPositiveAndBelow (program, getNumPrograms()) ? program : 0;
            // Hosts restore states on threads of their own (Ardour as it opens a session, with the
            // plug-in already active), never on the audio thread: the latency is told from here.
            reportLatency (parameterValues.hq->load() > 0.5f);
        }
    }
}

bool TovrinChannelStripProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();

    if (out != juce::AudioChannelSet::stereo() && out != juce::AudioChannelSet::mono())
        return false;

    // The key: off, mono or stereo, whatever the main buses carry.
    if (layouts.inputBuses.size() > 1)
    {
        const auto key = layouts.getChannelSet (true, 1);
        if (! key.isDisabled() && key != juce::AudioChannelSet::mono() && key != juce::AudioChannelSet::stereo())
            return false;
    }

    return layouts.getMainInputChannelSet() == out;
}

juce::File TovrinChannelStripProcessor::getPresetsFolder() const { return presets.getFolder(); }

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TovrinChannelStripProcessor();
}

#include "PluginProcessor.h"

namespace
{
constexpr int parameterVersionHint = 1;

const juce::String pluginName { "Tovrin Channel Strip" };
const juce::String presetExtension { ".xml" };

std::unique_ptr<juce::AudioParameterFloat> makeFloat (const char* id, const char* name,
                                                      float min, float max, float step,
                                                      float skew, float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, parameterVersionHint },
                                                        name,
                                                        juce::NormalisableRange<float> (min, max, step, skew),
                                                        defaultValue);
}

std::unique_ptr<juce::AudioParameterBool> makeSwitch (const char* id, const char* name, bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, parameterVersionHint },
                                                       name, defaultValue);
}

constexpr float frequencySkew = 0.3f;
constexpr float linearSkew = 1.0f;
} // namespace

TovrinChannelStripProcessor::TovrinChannelStripProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    writeDefaultPresetIfMissing();
}

TovrinChannelStripProcessor::~TovrinChannelStripProcessor() = default;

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
                    0));

    return layout;
}

const juce::String TovrinChannelStripProcessor::getName() const { return pluginName; }

void TovrinChannelStripProcessor::prepareToPlay (double, int) {}

void TovrinChannelStripProcessor::releaseResources() {}

void TovrinChannelStripProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
}

double TovrinChannelStripProcessor::getTailLengthSeconds() const { return 0.0; }
bool TovrinChannelStripProcessor::acceptsMidi() const { return false; }
bool TovrinChannelStripProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* TovrinChannelStripProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool TovrinChannelStripProcessor::hasEditor() const { return true; }

int TovrinChannelStripProcessor::getNumPrograms() { return 1; }
int TovrinChannelStripProcessor::getCurrentProgram() { return 0; }
void TovrinChannelStripProcessor::setCurrentProgram (int) {}
const juce::String TovrinChannelStripProcessor::getProgramName (int) { return {}; }
void TovrinChannelStripProcessor::changeProgramName (int, const juce::String&) {}

void TovrinChannelStripProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void TovrinChannelStripProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        replaceStateFromXml (*xml);
}

bool TovrinChannelStripProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();

    if (out != juce::AudioChannelSet::stereo() && out != juce::AudioChannelSet::mono())
        return false;

    return layouts.getMainInputChannelSet() == out;
}

bool TovrinChannelStripProcessor::replaceStateFromXml (const juce::XmlElement& xml)
{
    // Tag names are compared ignoring case, so a state written as "parameters" is accepted.
    if (! xml.getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return false;

    apvts.replaceState (juce::ValueTree::fromXml (xml));
    return true;
}

juce::File TovrinChannelStripProcessor::getPresetsFolder() const
{
    auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                      .getChildFile (pluginName)
                      .getChildFile ("Presets");

    if (! folder.isDirectory())
        folder.createDirectory();

    return folder;
}

juce::File TovrinChannelStripProcessor::getPresetFile (const juce::String& name) const
{
    if (name.isEmpty() || name == "." || name == ".." || name.containsAnyOf ("/\\"))
        return {};

    const auto folder = getPresetsFolder();

    // Built by hand rather than with getChildFile, which would expand a leading '~'.
    const juce::File file (folder.getFullPathName() + juce::File::getSeparatorString() + name + presetExtension);

    if (file.getParentDirectory() != folder)
        return {};

    return file;
}

juce::StringArray TovrinChannelStripProcessor::getPresetNames() const
{
    juce::StringArray names;

    for (const auto& file : getPresetsFolder().findChildFiles (juce::File::findFiles, false, "*" + presetExtension))
        names.add (file.getFileNameWithoutExtension());

    names.sort (true);

    if (names.contains ("Default"))
    {
        names.removeString ("Default");
        names.insert (0, "Default");
    }

    return names;
}

bool TovrinChannelStripProcessor::savePreset (const juce::String& name)
{
    const auto file = getPresetFile (name.trim());

    if (file == juce::File())
        return false;

    return writeStateTo (file);
}

bool TovrinChannelStripProcessor::loadPreset (const juce::String& name)
{
    const auto file = getPresetFile (name);

    if (! file.existsAsFile())
        return false;

    const auto xml = juce::XmlDocument::parse (file);
    return xml != nullptr && replaceStateFromXml (*xml);
}

void TovrinChannelStripProcessor::writeDefaultPresetIfMissing()
{
    const auto file = getPresetsFolder().getChildFile ("Default" + presetExtension);

    if (! file.existsAsFile())
        writeStateTo (file);
}

bool TovrinChannelStripProcessor::writeStateTo (const juce::File& file)
{
    // Moving the written file into place would delete an empty folder of the same name.
    if (file.isDirectory())
        return false;

    const auto xml = apvts.copyState().createXml();

    // XmlElement::writeTo writes a temporary file and moves it into place, so a failed
    // write never destroys the preset it was meant to replace.
    return xml != nullptr && xml->writeTo (file);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TovrinChannelStripProcessor();
}

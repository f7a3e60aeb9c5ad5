#pragma once

#include "PluginProcessor.h"
#include "editor/Controls.h"
#include "editor/EditBar.h"
#include "editor/Palette.h"
#include "editor/Meters.h"
#include "editor/ResponseView.h"
#include "editor/StripLookAndFeel.h"
#include "editor/Tooltips.h"

/** The plug-in's window: six collapsible sections of controls bound to the parameters, the
    level, gain-reduction and correlation meters, the chain selector and the preset bar. */
class TovrinChannelStripEditor : public juce::AudioProcessorEditor, public juce::TooltipClient
{
public:
    explicit TovrinChannelStripEditor (TovrinChannelStripProcessor& p);
    ~TovrinChannelStripEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Rebuilds the preset list from the presets folder, keeping the text the box shows. */
    void refreshPresetList();

    /** Asks for a name and saves the current settings under it; returns at once. A save that
        writes nothing for a name that is not blank is told in a message window. */
    void showSavePresetDialog();

    /** The message window's title and line for a save that wrote nothing; empty for a save
        that needs no message (one that was written, or a blank name). */
    static std::pair<juce::String, juce::String> describeFailedSave (PresetLibrary::Save outcome);

    /** The window sizes on offer, as factors of the size at 100 %. */
    static constexpr std::array<float, 5> zoomChoices { 0.75f, 1.0f, 1.25f, 1.5f, 2.0f };

    /** Scales the whole editor (a transform: drawn sharp at any size) and remembers the choice
        for the next editor on this computer; never in the plug-in's state. A factor that is
        not on offer becomes the nearest one that is. */
    void setZoom (float newZoom);
    float getZoom() const noexcept { return zoom; }

    /** A host's content scale, which multiplies the user's zoom. */
    void setScaleFactor (float newScale) override;

    /** A right-click on the editor's own surface (the banner, the gaps) offers the sizes. */
    void mouseDown (const juce::MouseEvent& event) override;

    /** Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo. */
    bool keyPressed (const juce::KeyPress& key) override;
    juce::String getTooltip() override;

    /** Where the editor's choices are kept: beside the presets folder. */
    juce::File settingsFile() const;

    /** Opens or closes the response view below the sections, making the window taller by
        responseViewHeight or giving it back its height, and remembers the choice for the next
        editor on this computer, as the zoom. */
    void setResponseViewOpen (bool open);
    bool isResponseViewOpen() const noexcept { return responseViewOpen; }

    static constexpr int responseViewHeight = 230;

    static constexpr int editorHeight = 400;
    static constexpr int collapsedSectionWidth = 28;

    TovrinChannelStripProcessor& processorRef;
    StripLookAndFeel stripLookAndFeel;
    /** Shows the controls' and meters' one-line tooltips when the mouse rests on them. */
    juce::TooltipWindow tooltipWindow { this, 700 };

    bool filterCollapsed = false, equaliserCollapsed = false, compressorCollapsed = false, deEsserCollapsed = false,
         microShiftCollapsed = false, outputCollapsed = false;

    std::vector<juce::Component*> filterComponents, equaliserComponents, compressorComponents, deEsserComponents,
        microShiftComponents, outputComponents;

    SectionPanel filterPanel { "FILTER" }, equaliserPanel { "EQUALISER" }, compressorPanel { "COMPRESSOR" },
        deEsserPanel { "DE-ESSER" }, microShiftPanel { "MICROSHIFT" }, outputPanel { "OUTPUT" };

    std::unique_ptr<ToggleControl> hpfOnToggle, lpfOnToggle, eqOnToggle, fetBypassToggle, msBypassToggle;
    std::unique_ptr<KnobControl> hpfFreqKnob, lpfFreqKnob;
    std::unique_ptr<ToggleControl> phaseInvertToggle, phaseRotateToggle;
    std::unique_ptr<KnobControl> phaseFreqKnob, lfGainKnob, lfFreqKnob, lmfGainKnob, lmfFreqKnob, lmfQKnob, hmfGainKnob,
        hmfFreqKnob, hmfQKnob, hfGainKnob, hfFreqKnob;
    std::unique_ptr<ToggleControl> lfBellToggle, hfBellToggle;
    std::unique_ptr<KnobControl> fetInputKnob, fetOutputKnob, fetMixKnob, fetKeyHpfKnob;
    std::unique_ptr<ToggleControl> fetExtKeyToggle, dsBypassToggle, dsExtKeyToggle;
    std::unique_ptr<KnobControl> dsFreqKnob, dsThresholdKnob, dsRangeKnob, msMixKnob;
    std::unique_ptr<FaderControl> outputFader;
    std::unique_ptr<ToggleControl> eqAutoGainToggle, msConstPowerMixToggle;

    std::unique_ptr<PeakRmsMeter> inputMeter, outputMeter;
    std::unique_ptr<LevelMeter> compressorGrMeter, deEsserGrMeter;
    juce::Label inputMeterLabel, outputMeterLabel, compressorGrLabel, deEsserGrLabel;
    std::unique_ptr<CorrelationMeter> correlationMeter;
    juce::Label correlationLabel;

    std::unique_ptr<juce::ComboBox> chainBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> chainAttachment;
    juce::Label chainLabel;
    std::unique_ptr<ToggleControl> hqToggle;

    std::unique_ptr<juce::ComboBox> presetBox;
    std::unique_ptr<juce::TextButton> saveButton;

    EditBar editBar { processorRef.editHistory, processorRef.abComparison };
    ResponseView responseView { processorRef };

private:
    struct Section
    {
        SectionPanel& panel;
        bool& collapsed;
        std::vector<juce::Component*>& components;
        int fullWidth;
    };

    /** The six sections from left to right. */
    std::array<Section, 6> sections();

    int editorWidth();
    void toggleSection (Section section);

    void layOutFilter (juce::Rectangle<int> content);
    void layOutEqualiser (juce::Rectangle<int> panel, juce::Rectangle<int> content);
    /** A dynamics section: its bypass and key switches side by side on top, its knobs in a
        column, the key's knobs in a column of their own where given, the meter at the right. */
    void layOutDynamics (juce::Rectangle<int> content, juce::Component& bypass, juce::Component& keySwitch,
                         juce::Component& caption, juce::Component& meter, std::initializer_list<juce::Component*> knobs,
                         std::initializer_list<juce::Component*> keyKnobs = {});
    void layOutMicroShift (juce::Rectangle<int> content);
    void layOutOutput (juce::Rectangle<int> content);

    /** The open save dialog, closed with the editor so its outcome never reaches a destroyed editor. */
    juce::Component::SafePointer<juce::AlertWindow> saveDialog;
    /** The open message about a failed save, closed with the editor too. */
    juce::Component::SafePointer<juce::AlertWindow> saveFailureMessage;

    void showSaveFailure (PresetLibrary::Save outcome);

    float zoom = 1.0f, hostScale = 1.0f;
    void applyScale();

    bool responseViewOpen = false;
    int editorHeightNow() const noexcept { return editorHeight + (responseViewOpen ? responseViewHeight : 0); }
    void saveSetting (const juce::String& key, const juce::var& value) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TovrinChannelStripEditor)
};

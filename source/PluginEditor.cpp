/*
 * Builds the plug-in's window: six collapsible panels of controls bound to processor parameters by
 * id, meters that read the processor's atomics, a header with edit tools, a preset box and a save
 * button, and a footer with the chain order and HQ. The width is worked out again from sections()
 * each time, so collapsing a panel resizes the editor, and resized() then lays out every panel
 * from the same flags. The right-click zoom is multiplied by the host's scale; both the zoom and
 * whether the response view is open are kept in a settings file beside the presets folder. Saving
 * a preset goes through an asynchronous dialog and, if needed, a failure message; both drop their
 * results once the editor is gone.
 */
#include "PluginEditor.h"

namespace
{
constexpr int margin = 10;
constexpr int panelGap = 8;
constexpr int headerHeight = 28;
constexpr int footerHeight = 34;
constexpr int titleRowHeight = 20;
constexpr int toggleHeight = 18;
constexpr int knobCellHeight = 78;
/** The compressor's column for the key's knobs: a knob and a gap. */
constexpr int keyColumnWidth = 72;

// Snaps any value to the nearest entry of zoomChoices, so whatever the settings file holds always
// becomes a listed choice. On a tie, min_element keeps the earlier entry.
float nearestZoomChoice (float zoom)
{
    const auto& choices = TovrinChannelStripEditor::zoomChoices;
    return *std::min_element (choices.begin(), choices.end(),
                              [zoom] (float a, float b) { return std::abs (a - zoom) < std::abs (b - zoom); });
}

// The attachment below selects items by position, so entry i here is shown for the parameter's
// i-th choice.
const juce::StringArray chainOrderNames { "EQ > COMP > DE-ESS", "EQ > DE-ESS > COMP", "COMP > EQ > DE-ESS",
                                          "COMP > DE-ESS > EQ", "DE-ESS > EQ > COMP", "DE-ESS > COMP > EQ" };

/** A knob in its cell: inset by 4 horizontally and 1 vertically, 62 x 76 in the middle. */
juce::Rectangle<int> knobIn (juce::Rectangle<int> cell) { return cell.reduced (4, 1).withSizeKeepingCentre (62, 76); }

// Cells stack down the column in 78-pixel steps: index 2 starts 156 pixels below the column's top.
juce::Rectangle<int> knobCell (juce::Rectangle<int> column, int index)
{
    return { column.getX(), column.getY() + index * knobCellHeight, column.getWidth(), knobCellHeight };
}
} // namespace

TovrinChannelStripEditor::TovrinChannelStripEditor (TovrinChannelStripProcessor& p)
    : juce::AudioProcessorEditor (p), processorRef (p)
{
    // The look and feel is set before any child exists, and it is cleared again in the destructor.
    setLookAndFeel (&stripLookAndFeel);

    for (auto* panel : { &filterPanel, &equaliserPanel, &compressorPanel, &deEsserPanel, &microShiftPanel, &outputPanel })
        addAndMakeVisible (panel);

    compressorPanel.accentColour = palette::accent;
    deEsserPanel.accentColour = juce::Colour (0xFFD6534A);
    microShiftPanel.accentColour = juce::Colour (0xFF5AA9E6);
    outputPanel.accentColour = juce::Colour (0xFFD8DADF);

    auto& state = processorRef.apvts;
    // Each control is bound to the parameter with the given id in apvts and carries its caption;
    // every id must name a parameter in that tree.
    hpfOnToggle = std::make_unique<ToggleControl> (state, "ssl_hpfOn", "HPF");
    hpfFreqKnob = std::make_unique<KnobControl> (state, "ssl_hpfFreq", "HPF Hz");
    lpfOnToggle = std::make_unique<ToggleControl> (state, "ssl_lpfOn", "LPF");
    lpfFreqKnob = std::make_unique<KnobControl> (state, "ssl_lpfFreq", "LPF Hz");
    phaseInvertToggle = std::make_unique<ToggleControl> (state, "ssl_phaseInvert", "Invert");
    phaseRotateToggle = std::make_unique<ToggleControl> (state, "ssl_phaseRotateOn", "Rotate");
    phaseFreqKnob = std::make_unique<KnobControl> (state, "ssl_phaseFreq", "Phase Hz");
    eqOnToggle = std::make_unique<ToggleControl> (state, "ssl_eqOn", "EQ ON");
    lfGainKnob = std::make_unique<KnobControl> (state, "ssl_lfGain", "LF Gain");
    lfFreqKnob = std::make_unique<KnobControl> (state, "ssl_lfFreq", "LF Freq");
    lfBellToggle = std::make_unique<ToggleControl> (state, "ssl_lfBell", "LF Bell");
    lmfGainKnob = std::make_unique<KnobControl> (state, "ssl_lmfGain", "LMF Gain");
    lmfFreqKnob = std::make_unique<KnobControl> (state, "ssl_lmfFreq", "LMF Freq");
    lmfQKnob = std::make_unique<KnobControl> (state, "ssl_lmfQ", "LMF Q");
    hmfGainKnob = std::make_unique<KnobControl> (state, "ssl_hmfGain", "HMF Gain");
    hmfFreqKnob = std::make_unique<KnobControl> (state, "ssl_hmfFreq", "HMF Freq");
    hmfQKnob = std::make_unique<KnobControl> (state, "ssl_hmfQ", "HMF Q");
    hfGainKnob = std::make_unique<KnobControl> (state, "ssl_hfGain", "HF Gain");
    hfFreqKnob = std::make_unique<KnobControl> (state, "ssl_hfFreq", "HF Freq");
    hfBellToggle = std::make_unique<ToggleControl> (state, "ssl_hfBell", "HF Bell");
    fetBypassToggle = std::make_unique<ToggleControl> (state, "fet_bypass", "Bypass");
    fetInputKnob = std::make_unique<KnobControl> (state, "fet_inputGain", "Input");
    fetOutputKnob = std::make_unique<KnobControl> (state, "fet_outputGain", "Output");
    fetMixKnob = std::make_unique<KnobControl> (state, "fet_mix", "Mix");
    fetExtKeyToggle = std::make_unique<ToggleControl> (state, "fet_extKey", "Ext Key");
    fetKeyHpfKnob = std::make_unique<KnobControl> (state, "fet_keyHpf", "Key HPF");
    dsBypassToggle = std::make_unique<ToggleControl> (state, "ds_bypass", "Bypass");
    dsExtKeyToggle = std::make_unique<ToggleControl> (state, "ds_extKey", "Ext Key");
    dsFreqKnob = std::make_unique<KnobControl> (state, "ds_freq", "Freq");
    dsThresholdKnob = std::make_unique<KnobControl> (state, "ds_threshold", "Thresh");
    dsRangeKnob = std::make_unique<KnobControl> (state, "ds_range", "Range");
    msBypassToggle = std::make_unique<ToggleControl> (state, "ms_bypass", "Bypass");
    msMixKnob = std::make_unique<KnobControl> (state, "ms_mix", "Mix");
    msConstPowerMixToggle = std::make_unique<ToggleControl> (state, "ms_constPowerMix", "C-Mix");
    eqAutoGainToggle = std::make_unique<ToggleControl> (state, "ssl_eqAutoGain", "Auto Gain");
    outputFader = std::make_unique<FaderControl> (state, "ssl_outputGain", "OUT");

    for (juce::Component* control : std::initializer_list<juce::Component*> {
             hpfOnToggle.get(), hpfFreqKnob.get(), lpfOnToggle.get(), lpfFreqKnob.get(), phaseInvertToggle.get(),
             phaseRotateToggle.get(), phaseFreqKnob.get(), eqOnToggle.get(), eqAutoGainToggle.get(), lfGainKnob.get(),
             lfFreqKnob.get(), lfBellToggle.get(), lmfGainKnob.get(), lmfFreqKnob.get(), lmfQKnob.get(),
             hmfGainKnob.get(), hmfFreqKnob.get(), hmfQKnob.get(), hfGainKnob.get(), hfFreqKnob.get(),
             hfBellToggle.get(), fetBypassToggle.get(), fetInputKnob.get(), fetOutputKnob.get(), dsBypassToggle.get(),
             dsFreqKnob.get(), dsThresholdKnob.get(), dsRangeKnob.get(), msBypassToggle.get(), msMixKnob.get(),
             msConstPowerMixToggle.get(), outputFader.get(), fetMixKnob.get(), fetExtKeyToggle.get(),
             fetKeyHpfKnob.get(), dsExtKeyToggle.get() })
        addAndMakeVisible (control);

    auto& proc = processorRef;
    // The meters poll through lambdas that hold the processor by reference. Both level meters span
    // -70 to 6 dB.
    inputMeter = std::make_unique<PeakRmsMeter> ([&proc] { return proc.inputPeakDb.load(); },
                                                 [&proc] { return proc.inputRmsDb.load(); }, -70.0f, 6.0f, 30);
    outputMeter = std::make_unique<PeakRmsMeter> ([&proc] { return proc.outputPeakDb.load(); },
                                                  [&proc] { return proc.outputRmsDb.load(); }, -70.0f, 6.0f, 30);
    // The gain-reduction meters span 0 to 24 dB for the compressor and 0 to 18 dB for the
    // de-esser.
    compressorGrMeter = std::make_unique<LevelMeter> ([&proc] { return proc.fet1176.gainReductionDb.load(); }, 0.0f,
                                                      24.0f, true, palette::accent, true, 15);
    deEsserGrMeter = std::make_unique<LevelMeter> ([&proc] { return proc.deEsser.gainReductionDb.load(); }, 0.0f, 18.0f,
                                                   true, juce::Colour (0xFFD6534A), true, 15);
    correlationMeter = std::make_unique<CorrelationMeter> ([&proc] { return proc.correlation.load(); });

    inputMeter->setTooltip (tooltips::forKey ("inputMeter"));
    outputMeter->setTooltip (tooltips::forKey ("outputMeter"));
    compressorGrMeter->setTooltip (tooltips::forKey ("compressorGrMeter"));
    deEsserGrMeter->setTooltip (tooltips::forKey ("deEsserGrMeter"));
    correlationMeter->setTooltip (tooltips::forKey ("correlationMeter"));

    for (juce::Component* meter : std::initializer_list<juce::Component*> {
             inputMeter.get(), outputMeter.get(), compressorGrMeter.get(), deEsserGrMeter.get(), correlationMeter.get() })
        addAndMakeVisible (meter);

    for (auto* caption : { &inputMeterLabel, &outputMeterLabel, &compressorGrLabel, &deEsserGrLabel, &correlationLabel })
    {
        caption->setJustificationType (juce::Justification::centred);
        caption->setFont (juce::Font (juce::FontOptions (10.0f, juce::Font::bold)));
        // The meters are narrow: their captions take the whole width.
        caption->setBorderSize ({ 1, 0, 1, 0 });
        addAndMakeVisible (caption);
    }
    inputMeterLabel.setText ("IN", juce::dontSendNotification);
    outputMeterLabel.setText ("OUT", juce::dontSendNotification);
    compressorGrLabel.setText ("GR", juce::dontSendNotification);
    deEsserGrLabel.setText ("DS GR", juce::dontSendNotification);
    correlationLabel.setText ("PHASE", juce::dontSendNotification);

    chainBox = std::make_unique<juce::ComboBox> (juce::String());
    // Item ids start at 1 because a ComboBox treats id 0 as nothing selected.
    for (int i = 0; i < chainOrderNames.size(); ++i)
        chainBox->addItem (chainOrderNames[i], i + 1);
    chainBox->setTooltip (tooltips::forKey ("chain_order"));
    chainBox->getProperties().set (StripLookAndFeel::smallTextProperty, true);
    addAndMakeVisible (*chainBox);
    // The attachment is made after the items exist, because it selects the item matching the
    // parameter's current value as it is created.
    chainAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (state, "chain_order", *chainBox);

    hqToggle = std::make_unique<ToggleControl> (state, "hq", "HQ");
    addAndMakeVisible (*hqToggle);

    chainLabel.setText ("CHAIN (> MICROSHIFT)", juce::dontSendNotification);
    chainLabel.setJustificationType (juce::Justification::centredRight);
    chainLabel.setFont (juce::Font (juce::FontOptions (10.0f, juce::Font::plain)));
    chainLabel.setColour (juce::Label::textColourId, juce::Colour (0xFF8A8F98));
    addAndMakeVisible (chainLabel);

    presetBox = std::make_unique<juce::ComboBox>();
    presetBox->setTextWhenNothingSelected ("Preset...");
    addAndMakeVisible (*presetBox);
    // The list is filled before onChange is set, so filling it never loads a preset.
    refreshPresetList();
    // Loading a preset by its shown name is wrapped in editHistory.record, so the load can be
    // undone and redone as one step.
    presetBox->onChange = [this]
    { processorRef.editHistory.record ([this] { processorRef.presets.load (presetBox->getText()); }); };

    saveButton = std::make_unique<juce::TextButton> ("Save");
    saveButton->setButtonText ("Save");
    saveButton->onClick = [this] { showSavePresetDialog(); };
    addAndMakeVisible (*saveButton);

    addAndMakeVisible (editBar);
    addChildComponent (responseView);
    // The button toggles its own state first; the view then follows that state.
    editBar.viewButton.onClick = [this] { setResponseViewOpen (editBar.viewButton.getToggleState()); };
    // Clicks on controls that take no focus leave it here, where the undo keys are heard.
    setWantsKeyboardFocus (true);

    // These lists are what a collapse hides and shows. A component left out of its list would stay
    // visible over its collapsed panel.
    filterComponents = { hpfOnToggle.get(), hpfFreqKnob.get(), lpfOnToggle.get(), lpfFreqKnob.get(),
                         phaseInvertToggle.get(), phaseRotateToggle.get(), phaseFreqKnob.get() };
    equaliserComponents = { eqOnToggle.get(), eqAutoGainToggle.get(), lfGainKnob.get(), lfFreqKnob.get(),
                            lfBellToggle.get(), lmfGainKnob.get(), lmfFreqKnob.get(), lmfQKnob.get(),
                            hmfGainKnob.get(), hmfFreqKnob.get(), hmfQKnob.get(), hfGainKnob.get(),
                            hfFreqKnob.get(), hfBellToggle.get() };
    compressorComponents = { fetBypassToggle.get(), fetInputKnob.get(), fetOutputKnob.get(), compressorGrMeter.get(),
                             &compressorGrLabel, fetMixKnob.get(), fetExtKeyToggle.get(), fetKeyHpfKnob.get() };
    deEsserComponents = { dsBypassToggle.get(), dsFreqKnob.get(), dsThresholdKnob.get(), dsRangeKnob.get(),
                          deEsserGrMeter.get(), &deEsserGrLabel, dsExtKeyToggle.get() };
    microShiftComponents = { msBypassToggle.get(), msMixKnob.get(), msConstPowerMixToggle.get(),
                             correlationMeter.get(), &correlationLabel };
    outputComponents = { outputFader.get(), inputMeter.get(), outputMeter.get(), &inputMeterLabel, &outputMeterLabel };

    // Each Section refers to the editor's own panel, flag and list, so the copy captured here
    // still changes the editor's state when the panel's toggle runs.
    for (auto section : sections())
        section.panel.onToggle = [this, section] { toggleSection (section); };

    // The controls made their value boxes and the combo boxes their labels before they had a
    // parent, with the default look and feel's colours: hand them this editor's.
    sendLookAndFeelChange();

    // The first size uses the default height. A view opened from the settings below grows it again
    // through setResponseViewOpen.
    setSize (editorWidth(), editorHeight);

    juce::PropertiesFile settings (settingsFile(), {});
    // With no stored zoom, the default of 1.0 is still passed through the snapping.
    zoom = nearestZoomChoice ((float) settings.getDoubleValue ("zoom", 1.0));
    applyScale();
    if (settings.getBoolValue ("responseView", false))
        setResponseViewOpen (true);
}

TovrinChannelStripEditor::~TovrinChannelStripEditor()
{
    // Closing with result 0 makes the save dialog's callback return early, before it touches the
    // editor.
    for (auto* window : { saveDialog.getComponent(), saveFailureMessage.getComponent() })
        if (window != nullptr)
            window->exitModalState (0);

    // An open size menu is a window of the plug-in's code: it must not outlive the editor.
    juce::PopupMenu::dismissAllActiveMenus();

    // Components keep a pointer to their look and feel, so it is cleared before the member look
    // and feel is destroyed.
    setLookAndFeel (nullptr);
}

std::array<TovrinChannelStripEditor::Section, 6> TovrinChannelStripEditor::sections()
{
    // The compressor's width adds the key column: 150 + 72 = 222.
    return { Section { filterPanel, filterCollapsed, filterComponents, 130 },
             Section { equaliserPanel, equaliserCollapsed, equaliserComponents, 380 },
             Section { compressorPanel, compressorCollapsed, compressorComponents, 150 + keyColumnWidth },
             Section { deEsserPanel, deEsserCollapsed, deEsserComponents, 150 },
             Section { microShiftPanel, microShiftCollapsed, microShiftComponents, 130 },
             Section { outputPanel, outputCollapsed, outputComponents, 168 } };
}

void TovrinChannelStripEditor::setZoom (float newZoom)
{
    // The zoom is snapped, applied, then stored, so the file only ever holds a listed choice.
    zoom = nearestZoomChoice (newZoom);
    applyScale();
    saveSetting ("zoom", zoom);
}

void TovrinChannelStripEditor::setResponseViewOpen (bool open)
{
    // The flag is set before setSize, because editorHeightNow and resized both read it to make
    // room for the view.
    responseViewOpen = open;
    editBar.viewButton.setToggleState (open, juce::dontSendNotification);
    setSize (editorWidth(), editorHeightNow());
    responseView.setVisible (open);
    saveSetting ("responseView", open);
}

void TovrinChannelStripEditor::saveSetting (const juce::String& key, const juce::var& value) const
{
    // The file is opened, written and saved on each call; the editor keeps no PropertiesFile open.
    juce::PropertiesFile settings (settingsFile(), {});
    settings.setValue (key, value);
    settings.saveIfNeeded();
}

void TovrinChannelStripEditor::setScaleFactor (float newScale)
{
    // The host's scale is kept apart from the user's zoom, and both are multiplied in applyScale.
    hostScale = newScale;
    applyScale();
}

void TovrinChannelStripEditor::applyScale()
{
    // At 1 the editor keeps no transform at all, exactly as without zoom.
    const auto scale = hostScale * zoom;
    // The transform is skipped only when there is none yet. Once one exists, returning to 1 must
    // still go through to reset it.
    if (scale == 1.0f && ! isTransformed())
        return;
    juce::AudioProcessorEditor::setScaleFactor (scale);
}

juce::File TovrinChannelStripEditor::settingsFile() const
{
    return processorRef.getPresetsFolder().getParentDirectory().getChildFile ("Editor.settings");
}

void TovrinChannelStripEditor::mouseDown (const juce::MouseEvent& event)
{
    // Only popup-menu clicks open the size menu; all other clicks are ignored.
    if (! event.mods.isPopupMenu())
        return;

    juce::PopupMenu menu;
    menu.addSectionHeader ("Window size");
    for (size_t i = 0; i < zoomChoices.size(); ++i)
        menu.addItem ((int) i + 1, juce::String (juce::roundToInt (zoomChoices[i] * 100.0f)) + " %", true,
                      zoomChoices[i] == zoom);

    // The menu is asynchronous and may return after the editor is deleted; the SafePointer is then
    // null and the choice is dropped.
    juce::Component::SafePointer<TovrinChannelStripEditor> editor (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ event.getScreenX(), event.getScreenY(), 1, 1 }),
                        [editor] (int result)
                        {
                            if (editor != nullptr && result > 0)
                                editor->setZoom (zoomChoices[(size_t) result - 1]);
                        });
}

bool TovrinChannelStripEditor::keyPressed (const juce::KeyPress& key)
{
    const auto command = key.getModifiers().isCommandDown();
    const auto shift = key.getModifiers().isShiftDown();
    // The key code is lower-cased so that Z with Shift held still matches 'z'. Command+Z undoes,
    // and Command+Shift+Z or Command+Y redoes.
    const auto code = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode());

    if (command && code == 'z' && ! shift)
        processorRef.editHistory.undo();
    else if (command && ((code == 'z' && shift) || (code == 'y' && ! shift)))
        processorRef.editHistory.redo();
    else
        return false;
    return true;
}

juce::String TovrinChannelStripEditor::getTooltip()
{
    return "Right-click: window size, 75 to 200 %";
}

int TovrinChannelStripEditor::editorWidth()
{
    // The width is 2 × 10 margins plus 5 × 8 gaps, which is 60, plus each section's width. With
    // all six open that is 60 + 1180 = 1240.
    int width = 2 * margin + 5 * panelGap;
    for (const auto& section : sections())
        width += section.collapsed ? collapsedSectionWidth : section.fullWidth;
    return width;
}

void TovrinChannelStripEditor::toggleSection (Section section)
{
    // section.collapsed refers to the editor's flag, so this flips the stored state and not just a
    // copy.
    section.collapsed = ! section.collapsed;
    section.panel.collapsed = section.collapsed;
    section.panel.collapseButton.setButtonText (section.collapsed ? "+" : "-");
    // The new size depends on the collapsed flags, and resizing triggers resized(), which hides or
    // shows the panel's components.
    setSize (editorWidth(), editorHeightNow());
}

void TovrinChannelStripEditor::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.fillAll (juce::Colour (0xFF1C1D20));

    g.setColour (juce::Colour (0xFFD8DADF));
    g.setFont (juce::Font (juce::FontOptions (16.0f, juce::Font::bold)));
    // The banner ends before the tools where they are shown.
    const auto bannerEnd = editBar.isVisible() ? (float) editBar.getX() - 10.0f : w - 220.0f;
    g.drawText ("TOVRIN CHANNEL STRIP", juce::Rectangle<float> (10.0f, 0.0f, std::max (0.0f, bannerEnd - 10.0f), std::min (h, 28.0f)),
                juce::Justification::centredLeft, true);

    // The divider sits 6 pixels below the top of the footer band that resized() reserves.
    const auto dividerY = (float) getLocalBounds().removeFromBottom (footerHeight).getY() + 6.0f;
    g.setColour (juce::Colour (0xFF35373C));
    g.drawLine (10.0f, dividerY, std::max (10.0f, w - 10.0f), dividerY, 1.0f);
}

void TovrinChannelStripEditor::resized()
{
    auto area = getLocalBounds().reduced (margin);

    // The view takes the room added below; the rest is laid out as without it.
    if (responseViewOpen)
        responseView.setBounds (area.removeFromBottom (responseViewHeight).withTrimmedTop (4));

    auto header = area.removeFromTop (headerHeight);
    saveButton->setBounds (header.removeFromRight (46).reduced (2));
    header.removeFromRight (4);
    presetBox->setBounds (header.removeFromRight (150).reduced (2));
    header.removeFromRight (10);
    // Where the window is too narrow for the tools, the keys still undo and redo.
    editBar.setVisible (header.getWidth() >= EditBar::preferredWidth);
    editBar.setBounds (header.removeFromRight (EditBar::preferredWidth).reduced (0, 2));

    // The footer row is 300 × 20 and centred: the label takes 150, the gap 6 and the combo box the
    // remaining 144. The HQ toggle goes 10 pixels to the right of the combo box, outside that row.
    auto row = area.removeFromBottom (footerHeight).withSizeKeepingCentre (300, 20);
    chainLabel.setBounds (row.removeFromLeft (150));
    row.removeFromLeft (6);
    chainBox->setBounds (row);
    hqToggle->setBounds (chainBox->getBounds().withX (chainBox->getRight() + 10).withWidth (46).reduced (0, 1));

    auto body = area;
    const auto all = sections();
    for (size_t i = 0; i < all.size(); ++i)
    {
        const auto& section = all[i];
        // Each panel takes its full or collapsed width from the left. The gap is added only
        // between panels, so none follows the last.
        const auto panel = body.removeFromLeft (section.collapsed ? collapsedSectionWidth : section.fullWidth);
        if (i + 1 < all.size())
            body.removeFromLeft (panelGap);

        section.panel.setBounds (panel);
        // Setting the panel's flag here keeps it in step with the editor's flag even when resized
        // runs for other reasons.
        section.panel.collapsed = section.collapsed;
        for (auto* component : section.components)
            component->setVisible (! section.collapsed);

        if (section.collapsed)
            continue;

        const auto content = panel.withTrimmedTop (titleRowHeight);
        // The layout is chosen by which panel this is; the output panel falls through to the last
        // branch.
        if (&section.panel == &filterPanel)
            layOutFilter (content);
        else if (&section.panel == &equaliserPanel)
            layOutEqualiser (panel, content);
        else if (&section.panel == &compressorPanel)
            layOutDynamics (content, *fetBypassToggle, *fetExtKeyToggle, compressorGrLabel, *compressorGrMeter,
                            { fetInputKnob.get(), fetOutputKnob.get(), fetMixKnob.get() }, { fetKeyHpfKnob.get() });
        else if (&section.panel == &deEsserPanel)
            layOutDynamics (content, *dsBypassToggle, *dsExtKeyToggle, deEsserGrLabel, *deEsserGrMeter,
                            { dsFreqKnob.get(), dsThresholdKnob.get(), dsRangeKnob.get() });
        else if (&section.panel == &microShiftPanel)
            layOutMicroShift (content);
        else
            layOutOutput (content);
    }
}

void TovrinChannelStripEditor::layOutFilter (juce::Rectangle<int> content)
{
    // There are three blocks 90 pixels tall with 8-pixel gaps between them, 286 pixels in all. The
    // phase block has no single toggle, so its row is shared by invert and rotate.
    const std::initializer_list<std::pair<juce::Component*, KnobControl*>> blocks {
        { hpfOnToggle.get(), hpfFreqKnob.get() }, { lpfOnToggle.get(), lpfFreqKnob.get() }, { nullptr, phaseFreqKnob.get() }
    };

    bool first = true;
    for (const auto& [toggle, knob] : blocks)
    {
        if (! first)
            content.removeFromTop (8);
        first = false;

        auto block = content.removeFromTop (90);
        auto row = block.removeFromTop (toggleHeight);
        block.removeFromTop (6);
        knob->setBounds (block.withSizeKeepingCentre (62, 76));

        if (toggle != nullptr)
        {
            toggle->setBounds (row);
        }
        else
        {
            phaseInvertToggle->setBounds (row.removeFromLeft (row.getWidth() / 2));
            phaseRotateToggle->setBounds (row);
        }
    }
}

void TovrinChannelStripEditor::layOutEqualiser (juce::Rectangle<int> panel, juce::Rectangle<int> content)
{
    // The content is split into four columns of a quarter of the width each; the last takes
    // whatever rounding leaves over.
    const auto quarter = content.getWidth() / 4;
    const std::array<juce::Rectangle<int>, 4> columns { content.removeFromLeft (quarter), content.removeFromLeft (quarter),
                                                         content.removeFromLeft (quarter), content };

    // The bell switch sits where a third knob cell would start, below the gain and frequency
    // knobs, because only the mid bands have a Q knob there.
    auto toggleRow = [] (juce::Rectangle<int> column)
    { return juce::Rectangle<int> (column.getX(), column.getY() + 2 * knobCellHeight, column.getWidth(), toggleHeight); };

    lfGainKnob->setBounds (knobIn (knobCell (columns[0], 0)));
    lfFreqKnob->setBounds (knobIn (knobCell (columns[0], 1)));
    lfBellToggle->setBounds (toggleRow (columns[0]));
    lmfGainKnob->setBounds (knobIn (knobCell (columns[1], 0)));
    lmfFreqKnob->setBounds (knobIn (knobCell (columns[1], 1)));
    lmfQKnob->setBounds (knobIn (knobCell (columns[1], 2)));
    hmfGainKnob->setBounds (knobIn (knobCell (columns[2], 0)));
    hmfFreqKnob->setBounds (knobIn (knobCell (columns[2], 1)));
    hmfQKnob->setBounds (knobIn (knobCell (columns[2], 2)));
    hfGainKnob->setBounds (knobIn (knobCell (columns[3], 0)));
    hfFreqKnob->setBounds (knobIn (knobCell (columns[3], 1)));
    hfBellToggle->setBounds (toggleRow (columns[3]));

    const auto bottom = panel.getBottom();
    // Both EQ switches are pinned 22 pixels above the panel's bottom, whatever the columns take.
    eqOnToggle->setBounds (panel.getX() + 4, bottom - 22, 70, toggleHeight);
    eqAutoGainToggle->setBounds (panel.getX() + 80, bottom - 22, 90, toggleHeight);
}

void TovrinChannelStripEditor::layOutDynamics (juce::Rectangle<int> content, juce::Component& bypass,
                                               juce::Component& keySwitch, juce::Component& caption,
                                               juce::Component& meter, std::initializer_list<juce::Component*> knobs,
                                               std::initializer_list<juce::Component*> keyKnobs)
{
    auto switches = content.removeFromTop (toggleHeight);

    // The meter strip is 31 pixels wide on the right and at most 156 tall: a 14-pixel caption, a
    // 4-pixel gap, then the meter.
    auto strip = content.removeFromRight (31);
    strip = strip.withHeight (std::min (strip.getHeight(), 156));
    caption.setBounds (strip.removeFromTop (14));
    strip.removeFromTop (4);
    meter.setBounds (strip);

    // The key's switch heads the key's column where there is one, else it shares the row.
    const auto keyColumn = keyKnobs.size() > 0 ? content.removeFromRight (keyColumnWidth) : juce::Rectangle<int>();
    bypass.setBounds (switches.removeFromLeft (keyKnobs.size() > 0 ? keyColumn.getX() - switches.getX() : switches.getWidth() / 2));
    keySwitch.setBounds (switches);

    // Trimming 10 pixels keeps the knob column clear of the meter strip on its right.
    const auto column = content.withTrimmedRight (10);
    int index = 0;
    for (auto* knob : knobs)
        knob->setBounds (knobIn (knobCell (column, index++)));
    index = 0;
    for (auto* knob : keyKnobs)
        knob->setBounds (knobIn (knobCell (keyColumn.withTrimmedRight (10), index++)));
}

void TovrinChannelStripEditor::layOutMicroShift (juce::Rectangle<int> content)
{
    auto row = content.removeFromTop (toggleHeight);
    msBypassToggle->setBounds (row.removeFromLeft (row.getWidth() / 2));
    msConstPowerMixToggle->setBounds (row);

    msMixKnob->setBounds (knobIn (knobCell (content, 0)));
    content.removeFromTop (knobCellHeight);
    content.removeFromTop (16);

    correlationLabel.setBounds (content.removeFromTop (14));
    content.removeFromTop (4);
    correlationMeter->setBounds (content.removeFromTop (26));
}

void TovrinChannelStripEditor::layOutOutput (juce::Rectangle<int> content)
{
    // The 158-pixel group is centred and at most 204 tall: two 48-pixel meter strips and two
    // 16-pixel gaps leave 30 for the fader.
    juce::Rectangle<int> group (content.getX() + (content.getWidth() - 158) / 2, content.getY(), 158,
                                std::min (content.getHeight(), 204));

    auto inputStrip = group.removeFromLeft (48);
    group.removeFromLeft (16);
    auto outputStrip = group.removeFromLeft (48);
    group.removeFromLeft (16);
    outputFader->setBounds (group);

    inputMeterLabel.setBounds (inputStrip.removeFromTop (14));
    inputMeter->setBounds (inputStrip);
    outputMeterLabel.setBounds (outputStrip.removeFromTop (14));
    outputMeter->setBounds (outputStrip);
}

void TovrinChannelStripEditor::refreshPresetList()
{
    // The shown text is restored after the rebuild, so a refresh keeps the current preset name.
    // Both steps use dontSendNotification, so no preset is loaded.
    const auto current = presetBox->getText();
    presetBox->clear (juce::dontSendNotification);

    const auto names = processorRef.presets.getNames();
    for (int i = 0; i < names.size(); ++i)
        presetBox->addItem (names[i], i + 1);

    if (current.isNotEmpty())
        presetBox->setText (current, juce::dontSendNotification);
}

void TovrinChannelStripEditor::showSavePresetDialog()
{
    // The window has no owner here. The final true passed to enterModalState hands its deletion to
    // the modal manager, and saveDialog is only a SafePointer used by the destructor.
    auto* dialog = new juce::AlertWindow ("Preset speichern", juce::String::fromUTF8 ("Name f\xc3\xbcr das Preset:"),
                                          juce::MessageBoxIconType::NoIcon, nullptr);
    dialog->addTextEditor ("name", "Mein Preset", juce::String(), false);
    dialog->addButton ("Speichern", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Abbrechen", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    saveDialog = dialog;

    // The editor may be gone when the dialog is dismissed: its result is then dropped.
    juce::Component::SafePointer<TovrinChannelStripEditor> editor (this);
    dialog->enterModalState (true, juce::ModalCallbackFunction::create ([editor, dialog] (int result)
    {
        // A dismissed or cancelled dialog, or a closed editor, leaves the presets untouched.
        if (editor == nullptr || result != 1)
            return;

        const auto name = dialog->getTextEditorContents ("name").trim();
        const auto outcome = editor->processorRef.presets.save (name);
        // Every outcome except saved goes to showSaveFailure, which shows nothing for a blank
        // name.
        if (outcome != PresetLibrary::Save::saved)
        {
            editor->showSaveFailure (outcome);
            return;
        }

        // The list is rebuilt to include the new file, then the saved name is shown without
        // loading it again.
        editor->refreshPresetList();
        editor->presetBox->setText (name, juce::dontSendNotification);
    }), true);

    // Typing replaces the offered name at once, without a click into the field first.
    auto* nameField = dialog->getTextEditor ("name");
    // Focus is taken after the dialog enters modal state, and all the text is selected, so typing
    // replaces the offered name.
    nameField->grabKeyboardFocus();
    nameField->selectAll();
}

std::pair<juce::String, juce::String>
TovrinChannelStripEditor::describeFailedSave (PresetLibrary::Save outcome)
{
    using Save = PresetLibrary::Save;
    // This lambda is called at once. saved and blankName map to null, which ends in an empty pair;
    // the return after the switch covers any value outside the enum.
    const auto line = [outcome]() -> const char*
    {
        switch (outcome)
        {
            case Save::nameWithSlash:     return "Der Name darf keine Schr\xc3\xa4gstriche enthalten.";
            case Save::dotName:           return "\xe2\x80\x9e.\xe2\x80\x9c und \xe2\x80\x9e..\xe2\x80\x9c sind als Name nicht erlaubt.";
            case Save::nameTooLong:       return "Der Name ist zu lang.";
            case Save::folderNotWritable: return "Der Preset-Ordner ist nicht beschreibbar.";
            case Save::writeFailed:       return "Die Preset-Datei konnte nicht geschrieben werden.";
            case Save::saved:
            case Save::blankName:         return nullptr;
        }
        return nullptr;
    }();

    if (line == nullptr)
        return {};
    return { "Preset nicht gespeichert", juce::String::fromUTF8 (line) };
}

void TovrinChannelStripEditor::showSaveFailure (PresetLibrary::Save outcome)
{
    const auto [title, line] = describeFailedSave (outcome);
    // An empty title means no message is shown for this outcome.
    if (title.isEmpty())
        return;

    // The message is tied to this editor and deleted when it is dismissed; saveFailureMessage lets
    // the destructor close it first.
    auto* message = new juce::AlertWindow (title, line, juce::MessageBoxIconType::WarningIcon, this);
    message->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
    saveFailureMessage = message;
    message->enterModalState (true, nullptr, true);
}

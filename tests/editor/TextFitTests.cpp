#include "PluginEditor.h"

#include <gtest/gtest.h>

namespace
{
struct Placed
{
    juce::String owner;
    PaintedText text;
    /** How far the text may be squeezed before it is cut off: JUCE fits a label's or a
        switch's text by narrowing it down to its minimum horizontal scale; a text a component
        paints itself is drawn as it is. */
    float minimumScale = 1.0f;
};

float fittedScale (float minimumHorizontalScale)
{
    return minimumHorizontalScale > 0.0f ? minimumHorizontalScale : juce::Font::getDefaultMinimumHorizontalScaleFactor();
}

float widthOf (const PaintedText& text) { return juce::GlyphArrangement::getStringWidth (text.font, text.text); }

/** A text's area in the editor's coordinates. */
PaintedText inEditor (const juce::Component& editor, const juce::Component& owner, PaintedText text)
{
    text.area = editor.getLocalArea (&owner, text.area);
    return text;
}

/** Every visible text in the editor, each in the area and font its component draws it with:
    labels (captions, value boxes, the selectors' texts) inside their borders, switches' texts
    beside their tick boxes and buttons' texts inside their indents as LookAndFeel_V4 places
    them, and the meters' own texts. */
void collectTexts (const juce::Component& editor, const juce::Component& component, std::vector<Placed>& out)
{
    if (&component != &editor && ! component.isVisible())
        return;

    const auto name = component.getName().isNotEmpty() ? component.getName()
                                                        : juce::String (typeid (component).name());
    auto add = [&] (PaintedText text, float minimumScale = 1.0f)
    { out.push_back ({ name, inEditor (editor, component, std::move (text)), minimumScale }); };

    auto& lookAndFeel = component.getLookAndFeel();
    if (auto* label = dynamic_cast<const juce::Label*> (&component); label != nullptr && ! label->getText().isEmpty())
    {
        auto& mutableLabel = const_cast<juce::Label&> (*label);
        add ({ label->getText(), lookAndFeel.getLabelFont (mutableLabel),
               lookAndFeel.getLabelBorderSize (mutableLabel).subtractedFrom (label->getLocalBounds()).toFloat() },
             fittedScale (label->getMinimumHorizontalScale()));
    }
    else if (auto* toggle = dynamic_cast<const juce::ToggleButton*> (&component))
    {
        const auto fontSize = std::min (15.0f, (float) toggle->getHeight() * 0.75f);
        const auto tickWidth = fontSize * 1.1f;
        add ({ toggle->getButtonText(), juce::Font (juce::FontOptions (fontSize)),
               toggle->getLocalBounds().withTrimmedLeft (juce::roundToInt (tickWidth) + 10).withTrimmedRight (2).toFloat() },
             fittedScale (0.0f));
    }
    else if (auto* button = dynamic_cast<const juce::TextButton*> (&component))
    {
        auto& mutableButton = const_cast<juce::TextButton&> (*button);
        const auto font = lookAndFeel.getTextButtonFont (mutableButton, button->getHeight());
        const auto yIndent = std::min (4, button->proportionOfHeight (0.3f));
        const auto cornerSize = std::min (button->getHeight(), button->getWidth()) / 2;
        const auto indent = std::min (juce::roundToInt (font.getHeight() * 0.6f), 2 + cornerSize / 2);
        add ({ button->getButtonText(), font,
               juce::Rectangle<int> (indent, yIndent, button->getWidth() - 2 * indent, button->getHeight() - 2 * yIndent).toFloat() },
             fittedScale (0.0f));
    }
    else if (auto* level = dynamic_cast<const LevelMeter*> (&component))
    {
        for (auto& text : level->texts())
            add (text);
    }
    else if (auto* view = dynamic_cast<const ResponseView*> (&component))
    {
        for (auto& text : view->texts())
            add (text);
    }
    else if (auto* peakRms = dynamic_cast<const PeakRmsMeter*> (&component))
    {
        for (auto& text : peakRms->texts())
            add (text);
    }

    for (auto* child : component.getChildren())
        collectTexts (editor, *child, out);
}

struct TextFit : ::testing::Test
{
    TovrinChannelStripProcessor processor;
    TovrinChannelStripEditor editor { processor };

    void expectEveryTextReadable (const juce::String& situation)
    {
        std::vector<Placed> texts;
        collectTexts (editor, editor, texts);
        ASSERT_FALSE (texts.empty());

        for (const auto& [owner, text, minimumScale] : texts)
        {
            const auto context = situation + ": \"" + text.text + "\" of " + owner;
            EXPECT_LE (widthOf (text) * minimumScale, text.area.getWidth() + 0.01f) << context;
            // A label's glyphs may reach into its one-pixel borders above and below.
            EXPECT_LE (text.font.getHeight(), text.area.getHeight() + 2.0f) << context << " (its height)";
        }

        // Texts a meter paints must not run into each other (the scale's marks, the readout).
        for (size_t i = 0; i < texts.size(); ++i)
            for (size_t j = i + 1; j < texts.size(); ++j)
                if (texts[i].owner == texts[j].owner)
                    EXPECT_FALSE (texts[i].text.area.intersects (texts[j].text.area))
                        << situation << ": \"" << texts[i].text.text << "\" and \"" << texts[j].text.text << "\" of "
                        << texts[i].owner;
    }
};
} // namespace

TEST_F (TextFit, EveryCaptionReadoutSelectorTextAndScaleMarkFitsAt100Percent)
{
    expectEveryTextReadable ("defaults");

    // The widest chain order and the widest gain-reduction readouts.
    for (int order = 0; order < 6; ++order)
    {
        editor.chainBox->setSelectedItemIndex (order, juce::sendNotificationSync);
        expectEveryTextReadable ("chain order " + juce::String (order));
    }

    // Every value box at the ends of its range.
    for (const float end : { 0.0f, 1.0f })
    {
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (end);
        expectEveryTextReadable ("every parameter at " + juce::String (end));
    }

    for (const float reduction : { 0.0f, 9.9f, 18.0f, 24.0f })
    {
        for (auto* meter : { editor.compressorGrMeter.get(), editor.deEsserGrMeter.get() })
            meter->displayedDb = std::min (reduction, meter->maxDb);
        expectEveryTextReadable ("reduction " + juce::String (reduction));
    }

    // The response view's scales, in the full window and the narrowest one.
    editor.setResponseViewOpen (true);
    expectEveryTextReadable ("response view open");
    for (auto* panel : { &editor.filterPanel, &editor.equaliserPanel, &editor.compressorPanel, &editor.deEsserPanel,
                         &editor.microShiftPanel })
        panel->onToggle();
    expectEveryTextReadable ("response view open, sections collapsed");
    editor.setResponseViewOpen (false);
}

TEST (TextFitFormat, ReductionReadoutsAreShortAndNeverMinusZero)
{
    const std::pair<float, const char*> cases[] { { 0.0f, "0.0" }, { 0.04f, "0.0" }, { 0.06f, "-0.1" },
                                                  { 4.25f, "-4.2" }, { 9.94f, "-9.9" }, { 9.96f, "-10" },
                                                  { 23.6f, "-24" } };
    for (const auto& [reduction, shown] : cases)
        EXPECT_EQ (LevelMeter::formatReduction (reduction), juce::String (shown)) << reduction;
}

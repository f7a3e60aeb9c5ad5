/*
 * Tests the response view's mouse handling and display by calling its handlers directly with built
 * JUCE mouse events, without putting the editor in a window. A fixture makes a processor and its
 * editor and opens the view for the whole of each test, closing it again at teardown. Some tests
 * act through the view and then read the processor's raw parameter values and its edit history.
 * Others set parameters directly and call refresh, which stands in for the next frame, before
 * reading handle positions, tooltips, the curve or the key high-pass. After a setValue, refresh
 * has to come before those reads can show the new value.
 */
#include "PluginEditor.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

using namespace testing_helpers;
using Stage = ResponseCurve::Stage;

namespace
{
struct ViewFixture : ::testing::Test
{
    // Members are built in declaration order: the processor has to exist before the editor that
    // takes it, and view binds to a member of the editor built just before it.
    TovrinChannelStripProcessor processor;
    TovrinChannelStripEditor editor { processor };
    ResponseView& view = editor.responseView;

    // Opening the view here means every test starts with the analyser tap reading, which
    // OnlyAShownViewHasTheTapCopySamples checks first.
    ViewFixture() { editor.setResponseViewOpen (true); }
    ~ViewFixture() override { editor.setResponseViewOpen (false); }

    // Builds a left-button event whose event and originating component are both the view; downAt
    // is the gesture's mouse-down point, and clicks is 2 for a double-click.
    juce::MouseEvent event (juce::Point<float> position, int clicks = 1, juce::Point<float> downAt = {})
    {
        return { juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys::leftButtonModifier,
                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &view, &view, juce::Time::getCurrentTime(),
                 downAt, juce::Time::getCurrentTime(), clicks, false };
    }

    // Every event carries the same downAt, so the view sees one gesture: a press on the handle, a
    // drag through the midpoint, for example (100, 50) to (300, 150) passes (200, 100), then a
    // release.
    void dragHandle (Stage stage, juce::Point<float> to)
    {
        const auto from = view.handlePosition (stage);
        view.mouseDown (event (from, 1, from));
        view.mouseDrag (event ((from + to) / 2.0f, 1, from));
        view.mouseDrag (event (to, 1, from));
        view.mouseUp (event (to, 1, from));
    }
};
} // namespace

TEST_F (ViewFixture, DraggingABandsHandleMovesItsFrequencyAndGainAsOneStep)
{
    // The target comes from the view's own mapping, so the test does not depend on the view's size
    // in pixels.
    dragHandle (Stage::lmf, { view.xForFrequency (1500.0), view.yForGain (6.0) });
    EXPECT_NEAR (rawValue (processor, "ssl_lmfFreq"), 1500.0f, 15.0f);
    EXPECT_NEAR (rawValue (processor, "ssl_lmfGain"), 6.0f, 0.2f);
    // The handle is placed again from the stored frequency, not from the last mouse point.
    EXPECT_NEAR (view.handlePosition (Stage::lmf).x, view.xForFrequency (rawValue (processor, "ssl_lmfFreq")), 0.01f);

    // A single undo brings back both defaults (600 Hz, 0 dB) and leaves nothing to undo, so
    // frequency and gain were recorded together.
    processor.editHistory.undo();
    EXPECT_FLOAT_EQ (rawValue (processor, "ssl_lmfFreq"), 600.0f);
    EXPECT_FLOAT_EQ (rawValue (processor, "ssl_lmfGain"), 0.0f);
    EXPECT_FALSE (processor.editHistory.canUndo()) << "the whole drag was one step";

    // A filter's handle moves its frequency only.
    dragHandle (Stage::hpf, { view.xForFrequency (100.0), view.yForGain (12.0) });
    // The 12 dB asked for is ignored, and the handle sits at -3.01 dB, which is the filter's own
    // response at its cutoff.
    EXPECT_NEAR (rawValue (processor, "ssl_hpfFreq"), 100.0f, 2.0f);
    EXPECT_NEAR (view.handlePosition (Stage::hpf).y, view.yForGain (-3.01), 0.5f) << "on its own curve at the cutoff";
}

TEST_F (ViewFixture, TheWheelSetsABellsQAndADoubleClickResetsTheStage)
{
    const auto lmf = view.handlePosition (Stage::lmf);
    // A wheel deltaY of 0.75 is treated as three notches; from the default Q of 1.0 the expected
    // 1.41 is about 1.0 × √2.
    view.mouseWheelMove (event (lmf), juce::MouseWheelDetails { 0.0f, 0.75f, false, false, false });
    EXPECT_NEAR (rawValue (processor, "ssl_lmfQ"), 1.41f, 0.02f) << "three notches up: half an octave narrower";

    // The shelf's gain is set away from zero; the wheel over its handle must leave that gain as it
    // is.
    setValue (processor, "ssl_lfGain", 5.0f);
    view.refresh();
    view.mouseWheelMove (event (view.handlePosition (Stage::lf)), juce::MouseWheelDetails { 0.0f, 0.75f, false, false, false });
    EXPECT_FLOAT_EQ (rawValue (processor, "ssl_lfGain"), 5.0f) << "a shelf has no Q";

    setValue (processor, "ssl_lmfGain", -7.0f);
    setValue (processor, "ssl_lmfFreq", 2000.0f);
    view.refresh();
    // With clicks = 2, the double-click puts gain, frequency and Q back to 0 dB, 600 Hz and 1.0.
    view.mouseDoubleClick (event (view.handlePosition (Stage::lmf), 2));
    EXPECT_FLOAT_EQ (rawValue (processor, "ssl_lmfGain"), 0.0f);
    EXPECT_FLOAT_EQ (rawValue (processor, "ssl_lmfFreq"), 600.0f);
    EXPECT_FLOAT_EQ (rawValue (processor, "ssl_lmfQ"), 1.0f);

    // Q was 1.41 from the earlier wheel, not from setValue, so one undo restoring it together with
    // -7 dB shows that the three resets form a single step.
    processor.editHistory.undo();
    EXPECT_FLOAT_EQ (rawValue (processor, "ssl_lmfGain"), -7.0f) << "the reset was one step";
    EXPECT_FLOAT_EQ (rawValue (processor, "ssl_lmfQ"), 1.41f);
}

TEST_F (ViewFixture, HandlesFollowHostAutomationWithinAFrameAndTellTheirValues)
{
    // setValue plays the part of host automation; the handle only moves once refresh has run.
    setValue (processor, "ssl_hmfFreq", 5000.0f);
    setValue (processor, "ssl_hmfGain", -9.0f);
    view.refresh(); // the next frame
    EXPECT_NEAR (view.handlePosition (Stage::hmf).x, view.xForFrequency (5000.0), 0.01f);
    EXPECT_NEAR (view.handlePosition (Stage::hmf).y, view.yForGain (-9.0), 0.01f);
    // Every other stage is at its default here, so the total at the band's centre is the band's -9
    // dB within 0.01 dB.
    EXPECT_NEAR (view.curve.totalDb (5000.0), -9.0, 0.01) << "the curve follows too";

    // Hovering over a handle sets the tooltip: frequencies in kHz with two decimals, gain with one
    // decimal, and a Q only for a bell, which is why the LF line has none.
    view.mouseMove (event (view.handlePosition (Stage::hmf)));
    EXPECT_TRUE (view.getTooltip().startsWith ("HMF: 5.00 kHz, -9.0 dB, Q 1.00.")) << view.getTooltip();
    view.mouseMove (event (view.handlePosition (Stage::lf)));
    EXPECT_TRUE (view.getTooltip().startsWith ("LF: 200 Hz, 0.0 dB.")) << view.getTooltip();
    setValue (processor, "ssl_lpfOn", 0.0f);
    view.refresh();
    // A switched-off stage is still described, at its frequency, with "(off)" added.
    EXPECT_EQ (view.describe (Stage::lpf), "LPF: 22.00 kHz (off)");
}

TEST_F (ViewFixture, OnlyAShownViewHasTheTapCopySamples)
{
    // The tap reads only while the view is open, and closing the view stops its running as well.
    EXPECT_TRUE (processor.analyzerTap.isReading());
    editor.setResponseViewOpen (false);
    EXPECT_FALSE (processor.analyzerTap.isReading());
    EXPECT_FALSE (view.isRunning());
    editor.setResponseViewOpen (true);
    EXPECT_TRUE (processor.analyzerTap.isReading());
    EXPECT_TRUE (view.isRunning());
}

// The compressor's key high-pass is drawn while the compressor is in and the high-pass on,
// with a Butterworth high-pass's response: 3 dB down at its frequency, 12 dB an octave below.
TEST_F (ViewFixture, ShowsTheKeyHighPassWhileTheCompressorListensThroughIt)
{
    // keyHighPassDb returns nothing unless the compressor is not bypassed and the key high-pass is
    // above its off setting.
    EXPECT_FALSE (view.keyHighPassDb (100.0)) << "the compressor bypassed, the high-pass off";
    setValue (processor, "fet_keyHpf", 200.0f);
    EXPECT_FALSE (view.keyHighPassDb (100.0)) << "the compressor bypassed";
    // Bypass is turned off, then refresh is called before the curve is read.
    setValue (processor, "fet_bypass", 0.0f);
    view.refresh();

    for (const double frequency : { 25.0, 50.0, 100.0, 200.0, 400.0, 2000.0 })
    {
        // This is a second-order Butterworth high-pass magnitude with a 200 Hz cutoff: at 200 Hz
        // it gives -10·log10(2) ≈ -3.01 dB, and at 100 Hz it gives -10·log10(17) ≈ -12.3 dB.
        const auto analogue = -10.0 * std::log10 (1.0 + std::pow (200.0 / frequency, 4.0));
        ASSERT_TRUE (view.keyHighPassDb (frequency)) << frequency;
        EXPECT_NEAR (*view.keyHighPassDb (frequency), analogue, 0.05) << frequency;
    }

    // A 20 Hz setting counts as off.
    setValue (processor, "fet_keyHpf", 20.0f);
    EXPECT_FALSE (view.keyHighPassDb (100.0)) << "the high-pass off";
}

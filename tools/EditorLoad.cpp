// Measures what the editor costs: the plug-in's editor in a window on the display, the test
// signal running through the processor in real time on a thread of its own, and the message
// thread's CPU time over a span, as a share of one core.
//   EditorLoad [--seconds S] [--view] [--zoom FACTOR]
#include "PluginEditor.h"
#include "TestSignal.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

double threadCpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}

/** The host's audio thread: a block of the test signal every 512 samples' time. */
class AudioThread : public juce::Thread
{
public:
    explicit AudioThread (juce::AudioProcessor& p) : juce::Thread ("audio"), processor (p) {}

    void run() override
    {
        TestSignal signal (rate);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        const auto period = std::chrono::duration<double> (blockSize / rate);
        auto deadline = std::chrono::steady_clock::now();

        while (! threadShouldExit())
        {
            for (int n = 0; n < blockSize; ++n)
            {
                const auto sample = signal.next();
                block.setSample (0, n, sample);
                block.setSample (1, n, 0.9f * sample);
            }
            processor.processBlock (block, midi);

            deadline += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (deadline);
        }
    }

private:
    juce::AudioProcessor& processor;
};

/** Reads the message thread's CPU time after a warm-up and again after the span, then stops the loop. */
class Measurement : public juce::Timer
{
public:
    Measurement (double warmUpSeconds, double spanSeconds) : warmUp (warmUpSeconds), span (spanSeconds)
    {
        startTimer (50);
    }

    void timerCallback() override
    {
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() / 1000.0 - started;
        if (! measuring && elapsed >= warmUp)
        {
            measuring = true;
            cpuAtStart = threadCpuSeconds();
            wallAtStart = elapsed;
        }
        else if (measuring && elapsed - wallAtStart >= span)
        {
            share = (threadCpuSeconds() - cpuAtStart) / (elapsed - wallAtStart);
            stopTimer();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }
    }

    double share = 0.0;

private:
    double warmUp, span;
    double started = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    bool measuring = false;
    double cpuAtStart = 0.0, wallAtStart = 0.0;
};
} // namespace

int main (int argc, char** argv)
{
    double seconds = 20.0;
    float zoom = 1.0f;
    bool view = false;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);
        if (argument == "--seconds" && i + 1 < argc)
            seconds = juce::String (argv[++i]).getDoubleValue();
        else if (argument == "--zoom" && i + 1 < argc)
            zoom = juce::String (argv[++i]).getFloatValue();
        else if (argument == "--view")
            view = true;
        else
        {
            std::fprintf (stderr, "usage: %s [--seconds S] [--view] [--zoom FACTOR]\n", argv[0]);
            return 2;
        }
    }

    juce::ScopedJuceInitialiser_GUI juce;
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::fprintf (stderr, "EditorLoad: no display\n");
        return 1;
    }

    TovrinChannelStripProcessor processor;
    for (const auto& [id, value] : { std::pair { "ssl_hpfFreq", 70.0f }, { "ssl_lmfGain", -5.0f }, { "ssl_lmfFreq", 420.0f },
                                     { "ssl_hmfGain", 4.5f }, { "ssl_hmfFreq", 3200.0f }, { "fet_inputGain", 2.0f } })
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    double share = 0.0;
    {
        TovrinChannelStripEditor editor (processor);
        const auto zoomBefore = editor.getZoom();
        const auto viewBefore = editor.isResponseViewOpen();
        editor.setZoom (zoom);
        editor.setResponseViewOpen (view);
        editor.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        editor.setVisible (true);

        AudioThread audio (processor);
        audio.startThread (juce::Thread::Priority::highest);
        Measurement measurement (2.0, seconds);
        juce::MessageManager::getInstance()->runDispatchLoop();
        audio.stopThread (2000);
        share = measurement.share;

        // Zoom and view are remembered for later editors on this computer: leave them as found.
        editor.setZoom (zoomBefore);
        editor.setResponseViewOpen (viewBefore);
    }

    std::printf ("message thread: %.2f %% of a core over %.0f s (response view %s, zoom %.0f %%)\n", 100.0 * share, seconds,
                 view ? "open" : "closed", 100.0 * zoom);
    return 0;
}

// The built renderer run as a user runs it, on a minute of 48 kHz stereo 24-bit WAV with every
// module working: reading, processing, writing and (unless --no-measure) measuring loudness and
// true peak. "realtime_x" is seconds of audio per second of wall time; "realtime_x_per_core"
// per second of the renderer's CPU time.
#include "BenchmarkSupport.h"
#include "../tools/TestSignal.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <sys/resource.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int seconds = 60;

/** A folder of the benchmark's own: the inputs, the outputs and the renderer's HOME. */
struct Workspace
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("render-bench", {}, false);

    Workspace()
    {
        folder.getChildFile ("home").createDirectory();
        folder.getChildFile ("out").createDirectory();
        setenv ("HOME", folder.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
        for (const auto* variable : { "XDG_CONFIG_HOME", "XDG_DATA_HOME" })
            unsetenv (variable);
        for (int i = 0; i < 4; ++i)
            writeInput (input (i));
    }

    ~Workspace()
    {
        if (folder.getFileName().startsWith ("render-bench"))
            folder.deleteRecursively();
    }

    juce::File input (int index) const { return folder.getChildFile ("in" + juce::String (index) + ".wav"); }

    /** The project's test signal, kick, hi-hat and voice, a little different in each channel. */
    static void writeInput (const juce::File& file)
    {
        const auto frames = (int) sampleRate * seconds;
        juce::AudioBuffer<float> buffer (2, frames);
        TestSignal source (sampleRate);
        for (int i = 0; i < frames; ++i)
        {
            const auto value = source.next();
            buffer.setSample (0, i, value);
            buffer.setSample (1, i, 0.8f * value);
        }
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, 2, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    }
};

const Workspace& workspace()
{
    static const Workspace shared;
    return shared;
}

double childCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_CHILDREN, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_stime.tv_sec
           + ((double) usage.ru_utime.tv_usec + (double) usage.ru_stime.tv_usec) * 1.0e-6;
}

/** What a render does besides the strip. */
enum Mode
{
    unmeasured,      // --no-measure
    measured,        // loudness and true peak in and out, the default
    toLoudness,      // --loudness -16 with its -1 dBTP ceiling
    toLoudnessFreely // --loudness -16 --true-peak off
};

/** Renders `files` inputs with --jobs `jobs` in the given mode. */
void Render (benchmark::State& state)
{
    const auto files = (int) state.range (0), jobs = (int) state.range (1);
    const auto mode = (Mode) state.range (2);

    juce::StringArray command { TOVRIN_RENDER, "--force", "--quiet", "--jobs", juce::String (jobs), "--out-dir",
                                workspace().folder.getChildFile ("out").getFullPathName() };
    for (const auto& [name, value] : bench::everythingActive)
        command.addArray ({ "--set", juce::String (name) + "=" + value });
    if (mode == unmeasured)
        command.add ("--no-measure");
    if (mode == toLoudness || mode == toLoudnessFreely)
        command.addArray ({ "--loudness", "-16" });
    if (mode == toLoudnessFreely)
        command.addArray ({ "--true-peak", "off" });
    for (int i = 0; i < files; ++i)
        command.add (workspace().input (i).getFullPathName());

    double cpuSeconds = 0.0;
    for (auto _ : state)
    {
        const auto cpuBefore = childCpuSeconds();
        const auto started = juce::Time::getMillisecondCounterHiRes();
        juce::ChildProcess renderer;
        if (! renderer.start (command))
        {
            state.SkipWithError ("the renderer did not start");
            return;
        }
        const auto output = renderer.readAllProcessOutput();
        renderer.waitForProcessToFinish (-1);
        state.SetIterationTime ((juce::Time::getMillisecondCounterHiRes() - started) / 1000.0);
        cpuSeconds += childCpuSeconds() - cpuBefore;
        if (renderer.getExitCode() != 0)
        {
            state.SkipWithError (output.toRawUTF8());
            return;
        }
    }

    const auto audioSeconds = (double) state.iterations() * files * seconds;
    state.counters["realtime_x"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    state.counters["realtime_x_per_core"] = audioSeconds / std::max (cpuSeconds, 1.0e-9);
}
} // namespace

BENCHMARK (Render)
    ->ArgNames ({ "files", "jobs", "mode" })
    ->Args ({ 1, 1, measured })
    ->Args ({ 1, 1, unmeasured })
    ->Args ({ 1, 1, toLoudness })
    ->Args ({ 1, 1, toLoudnessFreely })
    ->Args ({ 4, 2, measured })
    ->Args ({ 4, 2, unmeasured })
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();

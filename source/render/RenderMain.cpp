// tovrin-channel-strip-render: audio files through the channel strip, without a host or a
// display. See --help.
#include "FileRenderer.h"
#include "../TypedValueParameter.h"

#include <csignal>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace
{
const char* const usage = R"(usage: tovrin-channel-strip-render [options] INPUT... (-o OUTPUT | --out-dir DIR)

Renders WAV and FLAC files (mono or stereo) through Tovrin Channel Strip, as the plug-in
sounds in a host. Outputs keep their input's rate, channels and format unless told otherwise,
and are as long as their input.

  -o, --output FILE      the output, for one input
  --out-dir DIR          outputs in DIR, named as their inputs (with --format's extension)
  --preset NAME          a preset from the presets folder (factory or your own)
  --preset-file PATH     a preset file anywhere
  --set "Name=value"     a parameter by the name hosts show, after the preset; values as the
                         editor's value boxes take them ("2.2 kHz", "-3 dB"), "on" or "off",
                         the chain order's text or index; may be given many times
  --format wav|flac      the outputs' format
  --bit-depth 16|24|32   the outputs' depth (32 is floating-point WAV); integer samples are
                         rounded to the nearest step
  --dither tpdf|none     16-bit outputs get triangular dither of one step either way before
                         rounding (tpdf, the default), or none
  --tail                 add the ring-out the plug-in reports (3 s)
  --loudness LUFS        bring each output to this integrated loudness with a gain after
                         the strip (a warning when its true peak then exceeds -1 dBTP)
  --no-measure           skip measuring loudness and true peak (faster; not with --loudness)
  --block-size N         the block size the plug-in runs at (default 512)
  --jobs N               files rendered at once (default: the number of cores)
  --force                replace outputs that exist
  --quiet                print only errors and warnings
  -h, --help             this text
  --version              the program's version

Exit status: 0 when every file was rendered, 1 when any failed, 2 for a wrong command line.
)";

std::atomic<bool> cancelled { false };

void removeTemporaryFile (const char* path) { ::unlink (path); }

/** Ctrl+C, SIGTERM and SIGHUP (a closed terminal): the files being written are removed, then
    the program ends. */
void onSignal (int signal)
{
    cancelled.store (true);
    FileRenderer::forEachTemporaryFile (removeTemporaryFile);
    std::signal (signal, SIG_DFL);
    std::raise (signal);
}

struct Options
{
    juce::StringArray inputs;
    juce::File output, outDir;
    RenderRequest defaults;
    int jobs = (int) std::max (1u, std::thread::hardware_concurrency());
    bool quiet = false;
};

void printError (const juce::String& text) { std::fprintf (stderr, "tovrin-channel-strip-render: %s\n", text.toRawUTF8()); }

/** "-16", "-16 LUFS", "-23.5": a loudness between -70 and 0 LUFS. */
std::optional<double> parseLoudness (const juce::String& text)
{
    const auto number = text.trim().upToFirstOccurrenceOf ("LUFS", false, true).trim();
    if (number.isEmpty() || ! number.containsOnly ("+-0123456789.") || ! number.containsAnyOf ("0123456789"))
        return std::nullopt;
    const auto value = number.getDoubleValue();
    return value >= -70.0 && value <= 0.0 ? std::optional<double> (value) : std::nullopt;
}

juce::String levels (double lufs, double truePeakDb)
{
    auto number = [] (double value, const char* unit)
    { return std::isfinite (value) ? juce::String (value, 1) + " " + unit : juce::String ("-inf ") + unit; };
    return number (lufs, "LUFS") + ", " + number (truePeakDb, "dBTP");
}

/** One file's line once it is done: loudness and true peak in and out, what the loudness gain
    and the integer output did, and the speed. */
juce::String describe (const RenderRequest& request, const RenderOutcome& outcome, double seconds)
{
    juce::StringArray parts;
    if (request.measure)
    {
        auto out = "out " + levels (outcome.outputLufs, outcome.outputTruePeakDb);
        if (request.targetLufs)
            out << " (gain " << (outcome.gainDb >= 0.0 ? "+" : "") << juce::String (outcome.gainDb, 1) << " dB)";
        parts.add ("in " + levels (outcome.inputLufs, outcome.inputTruePeakDb));
        parts.add (out);
    }
    if (outcome.integerOutput)
        parts.add (juce::String (outcome.clippedSamples) + (outcome.clippedSamples == 1 ? " sample" : " samples") + " clipped");
    const auto audioSeconds = (double) outcome.frames / outcome.sampleRate;
    parts.add (juce::String (juce::roundToInt (audioSeconds / std::max (seconds, 1.0e-6))) + "x real time");
    return request.input.getFileName() + " -> " + request.output.getFileName() + ": " + parts.joinIntoString ("; ");
}

/** The progress of the files on a terminal: a line each, drawn again in place. */
class ProgressLines
{
public:
    explicit ProgressLines (const std::vector<RenderRequest>& requests) : done (requests.size(), -1.0)
    {
        for (const auto& request : requests)
            names.push_back (request.input.getFileName());
        for (size_t i = 0; i < names.size(); ++i)
            std::printf ("\n");
        draw();
    }

    void set (size_t index, double share, double speed)
    {
        const std::scoped_lock guard (lock);
        done[index] = share;
        speeds.resize (done.size(), 0.0);
        speeds[index] = speed;
        const auto now = juce::Time::getMillisecondCounter();
        if (now - lastDrawn >= 100 || share >= 1.0)
        {
            lastDrawn = now;
            drawLocked();
        }
    }

    void finish (size_t index, const juce::String& result)
    {
        const std::scoped_lock guard (lock);
        results.resize (done.size());
        results[index] = result;
        drawLocked();
    }

private:
    void draw()
    {
        const std::scoped_lock guard (lock);
        drawLocked();
    }

    void drawLocked()
    {
        constexpr int barWidth = 30;
        std::printf ("\033[%dA", (int) names.size());
        for (size_t i = 0; i < names.size(); ++i)
        {
            std::printf ("\r\033[K");
            if (i < results.size() && results[i].isNotEmpty())
            {
                std::printf ("%s\n", results[i].toRawUTF8());
                continue;
            }
            const auto share = std::max (0.0, done[i]);
            const auto filled = (int) (share * barWidth);
            std::printf ("%-28.28s [%s%s] %3d%%", names[i].toRawUTF8(), juce::String::repeatedString ("#", filled).toRawUTF8(),
                         juce::String::repeatedString ("-", barWidth - filled).toRawUTF8(), (int) (share * 100.0));
            if (i < speeds.size() && speeds[i] > 0.0)
                std::printf ("  %.0fx", speeds[i]);
            std::printf ("\n");
        }
        std::fflush (stdout);
    }

    std::mutex lock;
    std::vector<juce::String> names, results;
    std::vector<double> done, speeds;
    juce::uint32 lastDrawn = 0;
};
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceLibrary;
    RenderSettings settings;
    Options options;
    juce::StringArray warnings;

    auto bad = [] (const juce::String& text)
    {
        printError (text);
        return 2;
    };

    for (int i = 1; i < argc; ++i)
    {
        const auto argument = juce::String::fromUTF8 (argv[i]);
        auto value = [&]() -> std::optional<juce::String>
        {
            if (i + 1 >= argc)
                return std::nullopt;
            return juce::String::fromUTF8 (argv[++i]);
        };
        juce::String error, warning;

        if (argument == "-h" || argument == "--help")
        {
            std::fputs (usage, stdout);
            return 0;
        }
        if (argument == "--version")
        {
            std::printf ("tovrin-channel-strip-render %s\n", JucePlugin_VersionString);
            return 0;
        }
        if (argument == "--quiet")
            options.quiet = true;
        else if (argument == "--force")
            options.defaults.force = true;
        else if (argument == "--tail")
            options.defaults.tail = true;
        else if (argument == "--no-measure")
            options.defaults.measure = false;
        else if (! argument.startsWith ("-") || argument == "-")
            options.inputs.add (argument);
        else if (const auto v = value())
        {
            if (argument == "-o" || argument == "--output")
                options.output = juce::File::getCurrentWorkingDirectory().getChildFile (*v);
            else if (argument == "--out-dir")
                options.outDir = juce::File::getCurrentWorkingDirectory().getChildFile (*v);
            else if (argument == "--preset")
            {
                if (! settings.usePreset (*v, error))
                    return bad (error);
            }
            else if (argument == "--preset-file")
            {
                if (! settings.usePresetFile (juce::File::getCurrentWorkingDirectory().getChildFile (*v), error))
                    return bad (error);
            }
            else if (argument == "--set")
            {
                if (! settings.set (*v, error, warning))
                    return bad (error);
            }
            else if (argument == "--format")
            {
                options.defaults.format = v->toLowerCase();
                if (options.defaults.format != "wav" && options.defaults.format != "flac")
                    return bad ("--format takes wav or flac, not \"" + *v + "\"");
            }
            else if (argument == "--bit-depth")
            {
                options.defaults.bitDepth = v->getIntValue();
                if (*v != "16" && *v != "24" && *v != "32")
                    return bad ("--bit-depth takes 16, 24 or 32, not \"" + *v + "\"");
            }
            else if (argument == "--dither")
            {
                if (*v != "tpdf" && *v != "none")
                    return bad ("--dither takes tpdf or none, not \"" + *v + "\"");
                options.defaults.dither = *v == "tpdf" ? Quantiser::Dither::tpdf : Quantiser::Dither::none;
            }
            else if (argument == "--loudness")
            {
                const auto lufs = parseLoudness (*v);
                if (! lufs)
                    return bad ("--loudness takes a loudness in LUFS, not \"" + *v + "\"");
                options.defaults.targetLufs = *lufs;
            }
            else if (argument == "--block-size" || argument == "--jobs")
            {
                if (! v->containsOnly ("0123456789") || v->getIntValue() < 1 || v->getIntValue() > 65536)
                    return bad (argument + " takes a whole number from 1, not \"" + *v + "\"");
                (argument == "--jobs" ? options.jobs : options.defaults.blockSize) = v->getIntValue();
            }
            else
                return bad ("unknown option " + argument + "\n" + usage);
        }
        else
            return bad (argument + " needs a value");

        if (warning.isNotEmpty())
            warnings.add (warning);
    }

    if (options.defaults.targetLufs && ! options.defaults.measure)
        return bad ("--loudness needs the measurement that --no-measure skips");
    if (options.inputs.isEmpty())
        return bad ("no input files\n" + juce::String (usage));
    if (options.output != juce::File() && options.outDir != juce::File())
        return bad ("-o and --out-dir together");
    if (options.output == juce::File() && options.outDir == juce::File())
        return bad ("no output: -o FILE or --out-dir DIR");
    if (options.output != juce::File() && options.inputs.size() > 1)
        return bad ("-o names one output; use --out-dir for several inputs");
    if (options.outDir != juce::File() && ! options.outDir.isDirectory())
        return bad (options.outDir.getFullPathName() + " is not a folder");

    for (const auto& warning : warnings)
        if (! options.quiet)
            printError ("warning: " + warning);

    std::vector<RenderRequest> requests;
    for (const auto& name : options.inputs)
    {
        auto request = options.defaults;
        request.input = juce::File::getCurrentWorkingDirectory().getChildFile (name);
        if (options.output != juce::File())
            request.output = options.output;
        else
        {
            const auto extension = request.format.isNotEmpty() ? "." + request.format : request.input.getFileExtension();
            request.output = options.outDir.getChildFile (request.input.getFileNameWithoutExtension() + extension);
        }
        for (const auto& earlier : requests)
            if (earlier.output == request.output)
                return bad (earlier.input.getFullPathName() + " and " + request.input.getFullPathName() + " would both be written to "
                            + request.output.getFullPathName());
        requests.push_back (request);
    }

    std::signal (SIGINT, onSignal);
    std::signal (SIGTERM, onSignal);
    std::signal (SIGHUP, onSignal);

    const auto onTerminal = ! options.quiet && ::isatty (STDOUT_FILENO) != 0;
    std::unique_ptr<ProgressLines> progressLines;
    if (onTerminal)
        progressLines = std::make_unique<ProgressLines> (requests);

    std::atomic<size_t> next { 0 };
    std::atomic<int> failed { 0 }, rendered { 0 };
    std::mutex printing;
    double totalAudioSeconds = 0.0;
    const auto started = juce::Time::getMillisecondCounterHiRes();

    auto work = [&]
    {
        for (auto index = next++; index < requests.size() && ! cancelled.load(); index = next++)
        {
            const auto& request = requests[index];
            const auto fileStarted = juce::Time::getMillisecondCounterHiRes();
            auto progress = [&, index] (double share, double audioSeconds)
            {
                if (progressLines == nullptr)
                    return;
                const auto seconds = (juce::Time::getMillisecondCounterHiRes() - fileStarted) / 1000.0;
                progressLines->set (index, share, seconds > 0.05 ? audioSeconds / seconds : 0.0);
            };
            const auto outcome = FileRenderer (settings, request).run (progress, cancelled);
            const auto seconds = (juce::Time::getMillisecondCounterHiRes() - fileStarted) / 1000.0;

            const std::scoped_lock guard (printing);
            for (const auto& warning : outcome.warnings)
                printError ("warning: " + request.output.getFileName() + ": " + warning);
            if (! outcome.ok)
            {
                ++failed;
                const auto message = request.input.getFullPathName() + ": " + outcome.message;
                if (progressLines != nullptr)
                    progressLines->finish (index, request.input.getFileName() + ": failed");
                printError (message);
                continue;
            }

            ++rendered;
            totalAudioSeconds += (double) outcome.frames / outcome.sampleRate;
            const auto line = describe (request, outcome, seconds);
            if (progressLines != nullptr)
                progressLines->finish (index, line);
            else if (! options.quiet)
                std::printf ("%s\n", line.toRawUTF8());
            if (request.targetLufs && outcome.outputTruePeakDb > -1.0)
                printError ("warning: " + request.output.getFileName() + ": true peak " + juce::String (outcome.outputTruePeakDb, 1)
                            + " dBTP after the loudness gain, above -1 dBTP");
        }
    };

    std::vector<std::thread> workers;
    for (int i = 1; i < std::min<int> (options.jobs, (int) requests.size()); ++i)
        workers.emplace_back (work);
    work();
    for (auto& worker : workers)
        worker.join();

    if (! options.quiet && requests.size() > 1)
    {
        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        std::printf ("%d of %d files rendered, %d failed; %.1f s of audio in %.1f s (%.0fx real time)\n", rendered.load(),
                     (int) requests.size(), failed.load(), totalAudioSeconds, seconds, totalAudioSeconds / std::max (seconds, 1.0e-6));
    }
    return failed.load() > 0 ? 1 : 0;
}

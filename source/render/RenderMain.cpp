// tovrin-channel-strip-render: audio files through the channel strip, without a host or a
// display. See --help.
#include "FileRenderer.h"
#include "ProgressLines.h"
#include "ClosestMatches.h"
#include "../state/TypedValueParameter.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace
{
// Printed whole by --help, and after the error for no inputs. The parser also accepts
// --list-presets and --list-parameters, which print the preset names or the parameter descriptions
// and end the program; this text does not name them.
const char* const usage = R"(usage: tovrin-channel-strip-render [options] INPUT...
       (-o OUTPUT | --out-dir DIR)

Renders WAV and FLAC files (mono or stereo; - reads one from standard input)
through Tovrin Channel Strip, as the plug-in sounds in a host. Outputs keep
their input's rate, channels and format unless told otherwise, and are as long
as their input.

  -o, --output FILE      the output, for one input; - writes it to standard
                         output (WAV unless --format says FLAC), and the
                         results to standard error
  --out-dir DIR          outputs in DIR, named as their inputs (with --format's
                         extension)
  --preset NAME          a preset from the presets folder (factory or your own)
  --preset-file PATH     a preset file anywhere
  --set "Name=value"     a parameter by the name hosts show, after the preset;
                         values as the editor's value boxes take them
                         ("2.2 kHz", "-3 dB"), "on" or "off", the chain
                         order's text or index; may be given many times
  --format wav|flac      the outputs' format
  --bit-depth 16|24|32   the outputs' depth (32 is floating-point WAV); integer
                         samples are rounded to the nearest step
  --dither tpdf|none     16-bit outputs get triangular dither of one step
                         either way before rounding (tpdf, the default), or
                         none
  --tail                 add the ring-out the plug-in reports (3 s)
  --loudness LUFS        bring each output to this integrated loudness with a
                         gain after the strip; a file that misses it by over
                         0.1 LU counts as failed
  --true-peak DBTP|off   hold the output's true peak at or under DBTP with a
                         look-ahead limiter after the gain (default -1 with
                         --loudness, else off)
  --dual-mono            measure a mono file as it sounds from two speakers
                         (+3 dB), as EBU R 128 and streaming platforms measure
                         mono played in stereo
  --allow-clipping       clipped samples in a 16- or 24-bit output do not fail
                         the file
  --channels 2           render mono files in stereo (the same signal on both
                         sides, for MicroShift to widen)
  --key FILE             what the compressor and the de-esser listen to when
                         their Ext Key is on (--set "1176 Ext Key=on"), for one
                         input: a WAV or FLAC at its rate, mono or stereo;
                         after a shorter key's end, silence
  --json                 one JSON object per file on standard output, instead
                         of the progress and results: input, output, status,
                         loudness and true peak in and out, gain, the ceiling's
                         peak reduction, clipped samples, warnings and errors
  --no-measure           skip measuring loudness and true peak (faster; not
                         with --loudness)
  --block-size N         the block size the plug-in runs at (default 512)
  --jobs N               files rendered at once (default: the number of cores)
  --force                replace outputs that exist
  --quiet                print only errors and warnings
  -h, --help             this text
  --version              the program's version

Exit status: 0 when every file was rendered as asked, 1 when any failed
(damaged input, missed loudness target, clipping), 2 for a wrong command line.
)";

// Set by the signal handler and read by every worker: no new file is started once it is set, and
// it is passed into each render.
std::atomic<bool> cancelled { false };

// Called by FileRenderer::forEachTemporaryFile for each path; a failed unlink is ignored.
void removeTemporaryFile (const char* path) { ::unlink (path); }

/** Ctrl+C, SIGTERM and SIGHUP (a closed terminal): the files being written are removed, then
    the program ends. */
void onSignal (int signal)
{
    // The flag is set first, so workers stop starting files while the temporary files are removed.
    cancelled.store (true);
    FileRenderer::forEachTemporaryFile (removeTemporaryFile);
    // Restoring the default action before raising the signal again ends the process as that signal
    // would have, instead of entering this handler a second time.
    std::signal (signal, SIG_DFL);
    std::raise (signal);
}

// The command line as parsed. defaults holds every per-file setting and is copied into each file's
// request.
struct Options
{
    juce::StringArray inputs;
    juce::File output, outDir;
    RenderRequest defaults;
    // hardware_concurrency gives 0 when it cannot tell, so at least one job always runs.
    int jobs = (int) std::max (1u, std::thread::hardware_concurrency());
    bool quiet = false, json = false, toStandardOutput = false;
};

/** Where standard input is kept for reading: a file already removed from its folder, opened
    again through its descriptor, so that nothing is left behind however the program ends. */
const juce::String standardInputPrefix = "/proc/self/fd/";

// A kept standard input appears as "standard input" in messages and JSON, not as its /proc path.
juce::String pathOf (const juce::File& input)
{
    return input.getFullPathName().startsWith (standardInputPrefix) ? juce::String ("standard input") : input.getFullPathName();
}
juce::String nameOf (const juce::File& input)
{
    return input.getFullPathName().startsWith (standardInputPrefix) ? juce::String ("standard input") : input.getFileName();
}
// Likewise for the output, when the audio goes to standard output.
juce::String outputPathOf (const RenderRequest& request)
{
    return request.toStandardOutput ? juce::String ("standard output") : request.output.getFullPathName();
}
juce::String outputNameOf (const RenderRequest& request)
{
    return request.toStandardOutput ? juce::String ("standard output") : request.output.getFileName();
}

/** Copies standard input into a temporary file that is removed at once and read through its
    descriptor; gives that path, or nothing when it cannot be kept. */
std::optional<juce::File> keepStandardInput()
{
    // mkstemp replaces the six Xs with a unique name and opens the file. Unlinking it at once
    // leaves the data reachable only through the descriptor.
    char path[] = "/tmp/tovrin-render-input-XXXXXX";
    const auto descriptor = ::mkstemp (path);
    if (descriptor < 0)
        return std::nullopt;
    ::unlink (path);
    char buffer[65536];
    for (;;)
    {
        // Reads until end of input. A read interrupted by a signal is tried again; any other error
        // gives up.
        const auto got = ::read (STDIN_FILENO, buffer, sizeof (buffer));
        if (got == 0)
            break;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        // write may take fewer bytes than asked, so the loop continues from where it stopped until
        // the whole chunk is written.
        for (ssize_t done = 0; done < got;)
        {
            const auto written = ::write (descriptor, buffer + done, (size_t) (got - done));
            if (written <= 0)
                return std::nullopt;
            done += written;
        }
    }
    // The descriptor is left open, which keeps the data alive. On Linux, /proc/self/fd/N (for
    // example /proc/self/fd/3) opens it again by path.
    return juce::File (standardInputPrefix + juce::String (descriptor));
}

/** ", did you mean X?" naming the closest of the candidates, or nothing when none is close. */
juce::String didYouMean (const juce::String& typed, const juce::StringArray& candidates)
{
    const auto closest = closestMatches (typed, candidates);
    // Several matches are joined, as in ", did you mean A or B?".
    return closest.isEmpty() ? juce::String() : ", did you mean " + closest.joinIntoString (" or ") + "?";
}

/** One file's render as a line of JSON, for scripts: figures in LUFS, dBTP and dB, null where
    not measured (or silent). */
juce::String asJson (const RenderRequest& request, const RenderOutcome& outcome)
{
    // Measured figures become numbers. With --no-measure, or a silent file's minus infinity, they
    // become JSON null.
    auto figure = [&request] (double value) { return request.measure && std::isfinite (value) ? juce::var (value) : juce::var(); };
    auto list = [] (const juce::StringArray& texts)
    {
        juce::Array<juce::var> items;
        for (const auto& text : texts)
            items.add (text);
        return juce::var (items);
    };
    auto* object = new juce::DynamicObject();
    object->setProperty ("input", pathOf (request.input));
    object->setProperty ("output", outputPathOf (request));
    // "failed" means the render did not succeed. "written with errors" means it succeeded but
    // reported faults.
    object->setProperty ("status", ! outcome.ok ? "failed" : outcome.faults.isEmpty() ? "ok" : "written with errors");
    // errors holds the faults of a finished render, or the single failure message of a failed one.
    object->setProperty ("errors", list (outcome.ok ? outcome.faults : juce::StringArray { outcome.message }));
    object->setProperty ("warnings", list (outcome.warnings));
    // Durations and levels appear only for successful renders; a failed one has input, output,
    // status, errors and warnings alone.
    if (outcome.ok)
    {
        object->setProperty ("seconds", (double) outcome.frames / outcome.sampleRate);
        object->setProperty ("input_lufs", figure (outcome.inputLufs));
        object->setProperty ("input_true_peak_dbtp", figure (outcome.inputTruePeakDb));
        object->setProperty ("output_lufs", figure (outcome.outputLufs));
        object->setProperty ("output_true_peak_dbtp", figure (outcome.outputTruePeakDb));
        // gain_db is null without --loudness. The ceiling and peak reduction are null when no
        // ceiling is in force.
        object->setProperty ("gain_db", request.targetLufs ? juce::var (outcome.gainDb) : juce::var());
        object->setProperty ("ceiling_dbtp", request.ceilingDb ? juce::var (*request.ceilingDb) : juce::var());
        object->setProperty ("peak_reduction_db", request.ceilingDb ? juce::var (outcome.limiterReductionDb) : juce::var());
        object->setProperty ("clipped_samples", outcome.clippedSamples);
    }
    // With no spacing, each object stays on one line, as a reader that takes one object per line
    // needs.
    return juce::JSON::toString (juce::var (object), juce::JSON::FormatOptions{}.withSpacing (juce::JSON::Spacing::none));
}

void printError (const juce::String& text) { std::fprintf (stderr, "tovrin-channel-strip-render: %s\n", text.toRawUTF8()); }

/** "-16", "-16 LUFS", "-23.5": a loudness between -70 and 0 LUFS. */
std::optional<double> parseLoudness (const juce::String& text)
{
    // A trailing "LUFS" in any case is cut off first: " -23.5 lufs " leaves "-23.5".
    const auto number = text.trim().upToFirstOccurrenceOf ("LUFS", false, true).trim();
    // Only signs, digits and points are allowed, with at least one digit, so "-" or "." alone is
    // refused rather than read as 0.
    if (number.isEmpty() || ! number.containsOnly ("+-0123456789.") || ! number.containsAnyOf ("0123456789"))
        return std::nullopt;
    const auto value = number.getDoubleValue();
    // Both ends of the range are accepted: -70 and 0 pass.
    return value >= -70.0 && value <= 0.0 ? std::optional<double> (value) : std::nullopt;
}

juce::String levels (double lufs, double truePeakDb)
{
    auto number = [] (double value, const char* unit)
    { return std::isfinite (value) ? juce::String (value, 1) + " " + unit : juce::String ("-inf ") + unit; };
    return number (lufs, "LUFS") + ", " + number (truePeakDb, "dBTP");
}

/** One file's result once it is done: the file, loudness and true peak in and out, what the
    loudness gain, the ceiling and the integer output did, and the speed. */
juce::String describe (const RenderRequest& request, const RenderOutcome& outcome, double seconds)
{
    // The heading, such as "in.wav -> out.flac:".
    juce::StringArray parts { nameOf (request.input) + " -> " + outputNameOf (request) + ":" };
    if (request.measure)
    {
        parts.add ("in " + levels (outcome.inputLufs, outcome.inputTruePeakDb));
        parts.add ("out " + levels (outcome.outputLufs, outcome.outputTruePeakDb));
        if (request.targetLufs)
            parts.add ("gain " + juce::String (outcome.gainDb >= 0.0 ? "+" : "") + juce::String (outcome.gainDb, 1) + " dB");
        if (request.ceilingDb)
            parts.add ("ceiling " + juce::String (*request.ceilingDb, 1) + " dBTP, peaks down "
                       + juce::String (outcome.limiterReductionDb, 1) + " dB");
    }
    // Clipping is counted only for integer outputs, so float outputs leave the count out.
    if (outcome.integerOutput)
        parts.add (juce::String (outcome.clippedSamples) + (outcome.clippedSamples == 1 ? " sample" : " samples") + " clipped");
    const auto audioSeconds = (double) outcome.frames / outcome.sampleRate;
    // The real-time factor: 60 s of audio in 2.5 s gives 24x. The floor of a microsecond keeps a
    // near-instant render from dividing by zero.
    parts.add (juce::String (juce::roundToInt (audioSeconds / std::max (seconds, 1.0e-6))) + "x real time");
    // The heading is followed by a space and the other parts by "; ", as in "a.wav -> a.wav: in
    // ...; out ...; 0 samples clipped; 40x real time".
    return parts[0] + " " + parts.joinIntoString ("; ", 1);
}

} // namespace

int main (int argc, char** argv)
{
    // JUCE is set up before anything else here and torn down last, after the workers have joined.
    juce::ScopedJuceInitialiser_GUI juceLibrary;
    RenderSettings settings;
    Options options;
    juce::StringArray warnings;
    // Kept apart until after the loop, since the -1 dBTP default depends on whether --loudness
    // appears anywhere on the line.
    bool ceilingOff = false;

    // Every command-line error prints its message and gives exit status 2.
    auto bad = [] (const juce::String& text)
    {
        printError (text);
        return 2;
    };

    // The options, those that take a value first.
    const juce::StringArray valued { "-o", "--output", "--out-dir", "--preset", "--preset-file", "--set", "--format", "--bit-depth",
                                     "--dither", "--loudness", "--true-peak", "--block-size", "--jobs", "--channels", "--key" };
    const juce::StringArray flags { "--quiet", "--force", "--tail", "--no-measure", "--dual-mono", "--allow-clipping", "--json",
                                    "--list-presets", "--list-parameters", "-h", "--help", "--version" };

    for (int i = 1; i < argc; ++i)
    {
        auto argument = juce::String::fromUTF8 (argv[i]);
        // "--option=value" as well as "--option value".
        std::optional<juce::String> attached;
        // "--jobs=4" splits into "--jobs" and "4". Only arguments starting with "--" split, so
        // "-o=x" stays whole and is refused as unknown.
        if (argument.startsWith ("--") && argument.contains ("="))
        {
            attached = argument.fromFirstOccurrenceOf ("=", false, false);
            argument = argument.upToFirstOccurrenceOf ("=", false, false);
        }
        // A lone "-" is standard input, not an option.
        if (argument.startsWith ("-") && argument != "-" && ! valued.contains (argument) && ! flags.contains (argument))
        {
            auto all = valued;
            all.addArray (flags);
            return bad ("unknown option " + argument + didYouMean (argument, all) + " (--help lists them)");
        }
        // A flag written with a value, such as "--quiet=yes", is refused.
        if (attached && ! valued.contains (argument))
            return bad (argument + " takes no value");
        // Returns the attached value, or takes the next argument and advances i. It is called only
        // once a valued option is known, so a flag never swallows the argument after it.
        auto value = [&]() -> std::optional<juce::String>
        {
            if (attached)
                return attached;
            if (i + 1 >= argc)
                return std::nullopt;
            return juce::String::fromUTF8 (argv[++i]);
        };
        juce::String error, warning;

        // --help, --version and the two listings act at once and end with status 0. Options before
        // them have already been applied; those after them are not read.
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
        if (argument == "--list-presets")
        {
            for (const auto& name : settings.presetNames())
                std::printf ("%s\n", name.toRawUTF8());
            return 0;
        }
        if (argument == "--list-parameters")
        {
            std::fputs (settings.describeParameters().toRawUTF8(), stdout);
            return 0;
        }
        // Flags only switch fields; their checks and effects come after the whole line is read.
        if (argument == "--quiet")
            options.quiet = true;
        else if (argument == "--json")
            options.json = true;
        else if (argument == "--force")
            options.defaults.force = true;
        else if (argument == "--tail")
            options.defaults.tail = true;
        else if (argument == "--no-measure")
            options.defaults.measure = false;
        else if (argument == "--dual-mono")
            options.defaults.dualMono = true;
        else if (argument == "--allow-clipping")
            options.defaults.allowClipping = true;
        else if (! argument.startsWith ("-") || argument == "-")
            options.inputs.add (argument);
        else if (const auto v = value())
        {
            if (argument == "-o" || argument == "--output")
            {
                // With "-o -" the audio goes to standard output. output still holds a path ending
                // in "-", which has no extension and so passes the --format check below.
                options.toStandardOutput = *v == "-";
                options.output = juce::File::getCurrentWorkingDirectory().getChildFile (*v);
            }
            else if (argument == "--key")
                options.defaults.key = juce::File::getCurrentWorkingDirectory().getChildFile (*v);
            else if (argument == "--out-dir")
                options.outDir = juce::File::getCurrentWorkingDirectory().getChildFile (*v);
            else if (argument == "--preset")
            {
                // Presets and --set assignments act on the settings in the order they appear on
                // the line.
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
                // A value the settings accept with a remark gives a warning, kept until the whole
                // line has been read.
                if (! settings.set (*v, error, warning))
                    return bad (error);
            }
            else if (argument == "--format")
            {
                // Lowercased, so "FLAC" is taken as "flac".
                options.defaults.format = v->toLowerCase();
                if (options.defaults.format != "wav" && options.defaults.format != "flac")
                    return bad ("--format takes wav or flac, not \"" + *v + "\"");
            }
            else if (argument == "--bit-depth")
            {
                options.defaults.bitDepth = v->getIntValue();
                // The text is compared as written, so "024" or " 24" is refused even though
                // getIntValue would read 24.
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
            else if (argument == "--true-peak")
            {
                // A trailing "dBTP" in any case is cut off, so "-1 dBTP" and "-1" mean the same.
                const auto number = v->trim().upToFirstOccurrenceOf ("dBTP", false, true).trim();
                // "off" sets a flag instead of clearing the ceiling, so it wins over a number
                // given before or after it.
                if (number == "off")
                    ceilingOff = true;
                else if (number.isEmpty() || ! number.containsOnly ("+-0123456789.") || number.getDoubleValue() > 0.0
                         || number.getDoubleValue() < -20.0)
                    return bad ("--true-peak takes a ceiling from -20 to 0 dBTP, or off, not \"" + *v + "\"");
                else
                    options.defaults.ceilingDb = number.getDoubleValue();
            }
            else if (argument == "--channels")
            {
                if (*v != "2")
                    return bad ("--channels takes 2 (a mono file rendered in stereo), not \"" + *v + "\"");
                options.defaults.channels = 2;
            }
            else if (argument == "--block-size" || argument == "--jobs")
            {
                // Shared by both options: digits only, from 1 to 65536. An empty value, "0", "-1"
                // and "4.5" are all refused.
                if (! v->containsOnly ("0123456789") || v->getIntValue() < 1 || v->getIntValue() > 65536)
                    return bad (argument + " takes a whole number from 1, not \"" + *v + "\"");
                (argument == "--jobs" ? options.jobs : options.defaults.blockSize) = v->getIntValue();
            }
        }
        else
            return bad (argument + " needs a value");

        // Warnings are printed together once the whole line has been checked, before any
        // rendering.
        if (warning.isNotEmpty())
            warnings.add (warning);
    }

    // Checked after the loop, so the order of --loudness and --no-measure does not matter.
    if (options.defaults.targetLufs && ! options.defaults.measure)
        return bad ("--loudness needs the measurement that --no-measure skips");
    // The ceiling is settled here. "off" removes it. --loudness without --true-peak gets -1 dBTP.
    // Otherwise a given ceiling stays, and none means none. So "--loudness -14" alone renders with
    // a -1 dBTP ceiling.
    if (ceilingOff)
        options.defaults.ceilingDb.reset();
    else if (options.defaults.targetLufs && ! options.defaults.ceilingDb)
        options.defaults.ceilingDb = -1.0;
    // The usage text follows the message, on lines of its own.
    if (options.inputs.isEmpty())
        return bad ("no input files\n" + juce::String (usage));
    if (options.output != juce::File() && options.outDir != juce::File())
        return bad ("-o and --out-dir together");
    if (options.output == juce::File() && options.outDir == juce::File())
        return bad ("no output: -o FILE or --out-dir DIR");
    // A folder given as input stands for its WAV and FLAC files.
    juce::StringArray inputs;
    for (const auto& name : options.inputs)
    {
        // Standard input is copied into an unlinked temporary file and rendered from that file's
        // path.
        if (name == "-")
        {
            if (options.inputs.size() > 1)
                return bad ("standard input (-) is the only input when given");
            const auto kept = keepStandardInput();
            if (! kept)
                return bad ("cannot keep standard input in a temporary file");
            inputs.add (kept->getFullPathName());
            continue;
        }
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (name);
        // A name that is not a folder is passed on as given, without checking that it exists.
        if (! file.isDirectory())
        {
            inputs.add (file.getFullPathName());
            continue;
        }
        // Only the folder's own files are taken, not its subfolders, sorted by path so the order
        // is fixed. Names starting with a dot are left out.
        auto files = file.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no);
        files.sort();
        for (const auto& child : files)
            if (child.hasFileExtension ("wav;flac;WAV;FLAC") && ! child.getFileName().startsWith ("."))
                inputs.add (child.getFullPathName());
    }
    // Reached when every input was a folder with no WAV or FLAC files.
    if (inputs.isEmpty())
        return bad ("no WAV or FLAC files in " + options.inputs.joinIntoString (", "));
    // Checked after folders are expanded, so -o with a folder holding two files is refused too.
    if (options.output != juce::File() && inputs.size() > 1)
        return bad ("-o names one output; use --out-dir for several inputs");
    if (options.defaults.key != juce::File())
    {
        // One key file cannot serve several inputs.
        if (inputs.size() > 1)
            return bad ("--key goes with one input: each file has a key of its own");
        // Only a warning: the render goes ahead with the key unheard.
        if (! settings.listensToKey())
            warnings.add ("the key is not heard: neither \"1176 Ext Key\" nor \"De-Esser Ext Key\" is on (--set \"1176 Ext Key=on\")");
    }
    // Only an output named .wav or .flac can disagree with --format; any other extension is left
    // as it is.
    if (options.output != juce::File() && options.defaults.format.isNotEmpty())
    {
        const auto extension = options.output.getFileExtension().trimCharactersAtStart (".").toLowerCase();
        if ((extension == "wav" || extension == "flac") && extension != options.defaults.format)
            return bad ("--format " + options.defaults.format + " and an output named ." + extension
                        + " disagree: name the output ." + options.defaults.format + " or leave --format out");
    }
    if (options.outDir != juce::File() && options.outDir.existsAsFile())
        return bad (options.outDir.getFullPathName() + " is a file, not a folder");

    for (const auto& warning : warnings)
        printError ("warning: " + warning);

    std::vector<RenderRequest> requests;
    for (const auto& path : inputs)
    {
        // Each request starts as a copy of the command line's defaults, then gets its own input
        // and output.
        auto request = options.defaults;
        request.input = juce::File (path);
        request.toStandardOutput = options.toStandardOutput;
        if (options.output != juce::File())
            request.output = options.output;
        else
        {
            // With --out-dir, the output keeps the input's name: song.wav with --format flac
            // becomes DIR/song.flac, and without a format it keeps the input's own extension.
            const auto extension = request.format.isNotEmpty() ? "." + request.format : request.input.getFileExtension();
            request.output = options.outDir.getChildFile (request.input.getFileNameWithoutExtension() + extension);
        }
        // Two inputs that would write the same output are refused before anything is rendered,
        // such as a/x.wav and b/x.wav into one folder, or x.wav and x.flac with --format flac.
        for (const auto& earlier : requests)
            if (earlier.output == request.output && ! request.toStandardOutput)
                return bad (earlier.input.getFullPathName() + " and " + request.input.getFullPathName() + " would both be written to "
                            + request.output.getFullPathName());
        requests.push_back (request);
    }

    // The output folder, with its parents, once the command line holds.
    if (options.outDir != juce::File() && ! options.outDir.isDirectory())
        if (const auto made = options.outDir.createDirectory(); made.failed())
            return bad ("cannot make the folder " + options.outDir.getFullPathName() + ": " + made.getErrorMessage());

    // The handlers are installed only once the command line holds and rendering is about to start.
    // Before this, a signal ends the program in the default way, with a kept standard input
    // already unlinked.
    std::signal (SIGINT, onSignal);
    std::signal (SIGTERM, onSignal);
    std::signal (SIGHUP, onSignal);

    // Results go where the audio does not.
    auto* const report = options.toStandardOutput ? stderr : stdout;
    // Bars are drawn only when stdout is a terminal and none of --quiet, --json or audio on
    // standard output is in effect.
    const auto onTerminal = ! options.quiet && ! options.json && ! options.toStandardOutput && ::isatty (STDOUT_FILENO) != 0;
    std::unique_ptr<ProgressLines> progressLines;
    if (onTerminal)
    {
        juce::StringArray names;
        for (const auto& request : requests)
            names.add (nameOf (request.input));
        progressLines = std::make_unique<ProgressLines> (names);
    }

    // Messages go above the bars on a terminal, fitted to its width.
    auto tellError = [&progressLines] (const juce::String& text)
    {
        // With bars, the message is fitted above them; otherwise it goes straight to stderr.
        if (progressLines != nullptr)
            progressLines->print (stderr, "tovrin-channel-strip-render: " + text);
        else
            printError (text);
    };

    // A shared work queue: each worker takes the next index with an atomic increment, so each
    // request is taken by exactly one thread.
    std::atomic<size_t> next { 0 };
    std::atomic<int> failed { 0 }, rendered { 0 };
    // Keeps one file's result output whole across workers, and guards totalAudioSeconds.
    std::mutex printing;
    double totalAudioSeconds = 0.0;
    const auto started = juce::Time::getMillisecondCounterHiRes();

    auto work = [&]
    {
        // A worker stops taking files when the list runs out or a signal has cancelled. A file
        // already in progress sees the cancelled flag through run.
        for (auto index = next++; index < requests.size() && ! cancelled.load(); index = next++)
        {
            const auto& request = requests[index];
            const auto fileStarted = juce::Time::getMillisecondCounterHiRes();
            // The speed shown is the speed achieved: the share of the file's audio done, over
            // the time so far. Without a terminal, a line every ten seconds shows life in a log.
            auto lastLogged = fileStarted;
            // Called by the render with the share done and the file's length in audio seconds.
            auto progress = [&, index] (double share, double audioSeconds)
            {
                const auto now = juce::Time::getMillisecondCounterHiRes();
                const auto seconds = (now - fileStarted) / 1000.0;
                // Half of a 60 s file done after 3 s gives 10x. In the first 50 ms the speed stays
                // 0, which leaves it off the bar.
                const auto speed = seconds > 0.05 ? share * audioSeconds / seconds : 0.0;
                if (progressLines != nullptr)
                    progressLines->set (index, share, speed);
                else if (! options.quiet && ! options.json && now - lastLogged >= 10000.0)
                {
                    lastLogged = now;
                    const std::scoped_lock guard (printing);
                    std::fprintf (report, "%s: %d%% (%.0fx real time)\n", nameOf (request.input).toRawUTF8(), (int) (share * 100.0), speed);
                    std::fflush (report);
                }
            };
            const auto outcome = FileRenderer (settings, request).run (progress, cancelled);
            const auto seconds = (juce::Time::getMillisecondCounterHiRes() - fileStarted) / 1000.0;

            // Everything from here to the end of the iteration prints under one lock, so another
            // file's lines cannot interleave.
            const std::scoped_lock guard (printing);
            // The JSON line comes first, for failed files as well.
            if (options.json)
            {
                std::fprintf (report, "%s\n", asJson (request, outcome).toRawUTF8());
                std::fflush (report);
            }
            for (const auto& warning : outcome.warnings)
                tellError ("warning: " + outputNameOf (request) + ": " + warning);
            // A file that could not be rendered counts as failed, loses its bar, and gets its
            // message on stderr.
            if (! outcome.ok)
            {
                ++failed;
                if (progressLines != nullptr)
                    progressLines->finish (index, nameOf (request.input) + ": failed");
                tellError (pathOf (request.input) + ": " + outcome.message);
                continue;
            }

            // Only successful renders add to the total audio time.
            totalAudioSeconds += (double) outcome.frames / outcome.sampleRate;
            const auto result = describe (request, outcome, seconds);
            if (progressLines != nullptr)
                progressLines->finish (index, result);
            else if (! options.quiet && ! options.json)
                std::fprintf (report, "%s\n", result.toRawUTF8());
            // With the ceiling removed by --true-peak off, a loudness gain that left the true peak
            // above -1 dBTP only draws a warning; the file does not fail.
            if (request.targetLufs && ! request.ceilingDb && outcome.outputTruePeakDb > -1.0)
                tellError ("warning: " + outputNameOf (request) + ": true peak " + juce::String (outcome.outputTruePeakDb, 1)
                           + " dBTP after the loudness gain, above -1 dBTP");
            for (const auto& fault : outcome.faults)
                tellError (outputPathOf (request) + ": " + fault);
            // A file written with faults counts as failed; only a file with none counts as
            // rendered.
            if (! outcome.faults.isEmpty())
                ++failed;
            else
                ++rendered;
        }
    };

    std::vector<std::thread> workers;
    // jobs - 1 extra threads, capped by the file count, plus the main thread running work itself:
    // --jobs 8 with 3 files gives 2 threads and the main one.
    for (int i = 1; i < std::min<int> (options.jobs, (int) requests.size()); ++i)
        workers.emplace_back (work);
    work();
    // All workers are joined before the counters and total are read.
    for (auto& worker : workers)
        worker.join();

    // The summary appears only for several files. After a cancel, rendered and failed together may
    // be fewer than the total.
    if (! options.quiet && ! options.json && requests.size() > 1)
    {
        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        const auto summary = juce::String::formatted ("%d of %d files rendered, %d failed; %.1f s of audio in %.1f s (%.0fx real time)",
                                                      rendered.load(), (int) requests.size(), failed.load(), totalAudioSeconds, seconds,
                                                      totalAudioSeconds / std::max (seconds, 1.0e-6));
        if (progressLines != nullptr)
            progressLines->print (stdout, summary);
        else
            std::fprintf (report, "%s\n", summary.toRawUTF8());
    }
    // 1 if any file failed or had faults, otherwise 0; command-line errors returned 2 earlier.
    return failed.load() > 0 ? 1 : 0;
}

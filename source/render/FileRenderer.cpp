/*
 * Renders an audio file through the channel strip processor offline and writes the result as WAV
 * or FLAC, to a file or to standard output. run opens and checks the input and the optional key
 * and validates the output and its format. With a loudness target it makes measuring passes to
 * find a gain, correcting it up to three times when a true-peak limiter works, and a final pass
 * writes. Each pass builds a fresh processor, rewinds the readers and hands blocks to a sink
 * callback. A file output goes to a hidden temporary file beside the target, locked with flock and
 * listed in slots a signal handler can walk, and is moved into place only after every write and
 * check succeeded.
 */
#include "FileRenderer.h"
#include "AudioFileWriter.h"
#include "LoudnessMeter.h"
#include "StandardOutputStream.h"

#include <array>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{
/** The temporary files being written, in fixed slots a signal handler can read. */
struct TemporaryFiles
{
    // A fixed number of slots: when all are used, add returns -1 and the file is not listed.
    static constexpr size_t slots = 64;
    std::array<std::atomic<bool>, slots> used {};
    std::array<std::array<char, 4096>, slots> paths {};
    std::mutex claiming;

    int add (const juce::String& path)
    {
        // The mutex only keeps threads from claiming the same slot; readers of the slots never
        // take it.
        const std::scoped_lock guard (claiming);
        for (size_t i = 0; i < slots; ++i)
        {
            if (! used[i].load())
            {
                // Copies at most 4095 bytes and never writes the zero-initialised last byte, so
                // the path stays terminated; a longer path is cut short.
                std::strncpy (paths[i].data(), path.toRawUTF8(), paths[i].size() - 1);
                // The flag is set after the path is copied, so a reader that sees it set finds the
                // whole path.
                used[i].store (true);
                return (int) i;
            }
        }
        return -1;
    }

    void remove (int slot)
    {
        if (slot >= 0)
            used[(size_t) slot].store (false);
    }
};

TemporaryFiles& temporaryFiles()
{
    static TemporaryFiles files;
    return files;
}

/** A lock on a file for as long as it lives: a render holds one on its temporary file, so
    that another run can tell a file being written from one a killed run left. */
class FileLock
{
public:
    explicit FileLock (const juce::File& file)
        : descriptor (::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644))
    {
        if (descriptor >= 0 && ::flock (descriptor, LOCK_EX) != 0)
            release();
    }

    /** Takes the lock only when no other process holds it. */
    static std::unique_ptr<FileLock> ifFree (const juce::File& file)
    {
        // Opened read-only and never created: a missing file gives a descriptor of -1 and a null
        // result.
        std::unique_ptr<FileLock> lock (new FileLock (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC)));
        // Non-blocking: when the lock is held elsewhere, flock fails at once, the descriptor is
        // closed and the caller gets nullptr.
        if (lock->descriptor >= 0 && ::flock (lock->descriptor, LOCK_EX | LOCK_NB) != 0)
            lock->release();
        return lock->descriptor >= 0 ? std::move (lock) : nullptr;
    }

    ~FileLock() { release(); }

private:
    explicit FileLock (int openDescriptor) : descriptor (openDescriptor) {}

    void release()
    {
        if (descriptor >= 0)
            ::close (descriptor);
        // Reset to -1 so that a second release, as from the destructor, does nothing.
        descriptor = -1;
    }

    int descriptor;
};

/** Removes the temporary files that runs writing this output left when they were killed: the
    hidden files named as JUCE's TemporaryFile names them beside it ("." name "_temp" hex digits
    and the extension) that no running render holds locked. Returns their names. */
juce::StringArray removeAbandonedTemporaryFiles (const juce::File& output)
{
    // For an output of mix.wav the pattern is .mix_temp*.wav in the output's folder.
    const auto prefix = "." + output.getFileNameWithoutExtension() + "_temp";
    juce::StringArray removed;
    for (const auto& file : output.getParentDirectory().findChildFiles (juce::File::findFiles, false, prefix + "*" + output.getFileExtension(),
                                                                         juce::File::FollowSymlinks::no))
    {
        const auto digits = file.getFileNameWithoutExtension().substring (prefix.length());
        // Only 1 to 8 lowercase hex digits after the prefix count, so other files that share the
        // prefix are kept.
        if (digits.isEmpty() || digits.length() > 8 || ! digits.containsOnly ("0123456789abcdef"))
            continue;
        // A file is deleted only while this run holds its lock, so a render still writing it,
        // which holds a lock of its own, is skipped.
        if (const auto lock = FileLock::ifFree (file); lock != nullptr && file.deleteFile())
            removed.add (file.getFileName());
    }
    return removed;
}

RenderOutcome failure (const juce::String& message) { return { false, message, 0, 0, false }; }

/** A damaged input's message: what is wrong, how much was read, and that it was not rendered. */
juce::String damaged (const AudioFileReader& reader)
{
    // How much was read is added only when some frames were, e.g. "cut short: ... (0:12.000 read);
    // not rendered".
    const auto read = reader.framesRead() > 0 ? " (" + reader.durationOf (reader.framesRead()) + " read)" : juce::String();
    return reader.damage() + read + "; not rendered";
}

/** A file stream that remembers whether any write failed, up to the last flush when the
    writer that owns it is done: a full disk shows here, whatever the format's writer says. */
class CheckedFileStream : public juce::OutputStream
{
public:
    CheckedFileStream (const juce::File& file, bool& failedFlag) : stream (file), failed (failedFlag)
    {
        // The flag starts true when the file did not open, so the caller can check it right after
        // construction.
        failed = ! stream.openedOk();
    }

    // The flush on destruction lets a late write failure reach the flag when the owning writer is
    // destroyed.
    ~CheckedFileStream() override { flush(); }

    void flush() override
    {
        stream.flush();
        // Once set, the flag stays set; a later good flush cannot clear it.
        failed = failed || stream.getStatus().failed();
    }

    bool setPosition (juce::int64 position) override { return stream.setPosition (position); }
    juce::int64 getPosition() override { return stream.getPosition(); }

    bool write (const void* data, size_t numBytes) override
    {
        const auto written = stream.write (data, numBytes);
        failed = failed || ! written;
        return written;
    }

private:
    juce::FileOutputStream stream;
    bool& failed;
};
} // namespace

FileRenderer::FileRenderer (const RenderSettings& s, RenderRequest r) : settings (s), request (std::move (r)) {}

// Takes no lock and allocates nothing; it visits each slot whose flag is set at the moment it is
// checked.
void FileRenderer::forEachTemporaryFile (void (*visit) (const char* path))
{
    auto& files = temporaryFiles();
    for (size_t i = 0; i < TemporaryFiles::slots; ++i)
        if (files.used[i].load())
            visit (files.paths[i].data());
}

std::unique_ptr<AudioFileReader> FileRenderer::openChecked (const juce::File& file, juce::String& whyNot)
{
    if (! file.existsAsFile())
    {
        whyNot = "no such file";
        return {};
    }
    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (! stream->openedOk())
    {
        whyNot = "cannot be read: " + stream->getStatus().getErrorMessage();
        return {};
    }
    auto reader = AudioFileReader::open (std::move (stream), whyNot);
    if (reader == nullptr)
        return {};
    // A file that does not state its length is read through once here, so everything after can
    // rely on claimedFrames.
    if (reader->damage().isEmpty() && reader->claimedFrames() < 0)
        reader->measureLength();
    // Checked in order: a damage, then an empty file, then the channel count; only a reader that
    // passes all three is returned.
    if (reader->damage().isNotEmpty())
        whyNot = damaged (*reader);
    else if (reader->claimedFrames() == 0)
        whyNot = "holds no audio";
    else if (reader->channels() != 1 && reader->channels() != 2)
        whyNot = "has " + juce::String (reader->channels()) + " channels; only mono and stereo files are rendered";
    else
        return reader;
    return {};
}

RenderOutcome FileRenderer::run (const Progress& progress, const std::atomic<bool>& cancelled)
{
    const auto& input = request.input;
    const auto& output = request.output;

    juce::String whyNot;
    auto reader = openChecked (input, whyNot);
    if (reader == nullptr)
        return failure (whyNot);
    // Fixed for the whole run; pass works out the same value for each pass.
    const auto channels = renderedChannels (*reader);

    std::unique_ptr<AudioFileReader> key;
    juce::StringArray keyWarnings;
    // A default-constructed File means no key was given.
    if (request.key != juce::File())
    {
        key = openChecked (request.key, whyNot);
        const auto keyName = "the key " + request.key.getFileName();
        if (key == nullptr)
            return failure (keyName + ": " + whyNot);
        // The rates must match exactly, because the key is fed sample for sample beside the input
        // without resampling.
        if (! juce::exactlyEqual (key->sampleRate(), reader->sampleRate()))
            return failure (keyName + " is at " + juce::String (key->sampleRate()) + " Hz and the input at "
                            + juce::String (reader->sampleRate()) + " Hz; a key must be at the input's rate");
        // A shorter key is allowed; its warning is kept and reported even when the render
        // succeeds.
        if (key->claimedFrames() < reader->claimedFrames())
            keyWarnings.add (keyName + " lasts " + key->durationOf (key->claimedFrames()) + " and the input "
                             + reader->durationOf (reader->claimedFrames()) + ": after the key's end the detectors hear silence");
    }

    const auto toPipe = request.toStandardOutput;
    if (! toPipe)
    {
        auto replaces = [&output] (const juce::File& file)
        { return output == file || (output.exists() && output.getLinkedTarget() == file.getLinkedTarget()); };
        if (replaces (input))
            return failure ("the output would replace the input; nothing is written over an input");
        if (key != nullptr && replaces (request.key))
            return failure ("the output would replace the key; nothing is written over an input");
        // Checked before anything is written, including the sweep of abandoned temporary files.
        if (output.exists() && ! request.force)
            return failure (output.getFullPathName() + " exists (--force replaces it)");
        if (output.isDirectory())
            return failure (output.getFullPathName() + " is a folder");
        if (! output.getParentDirectory().isDirectory() || ! output.getParentDirectory().hasWriteAccess())
            return failure ("cannot write into " + output.getParentDirectory().getFullPathName());
    }

    // The format comes from the request, else WAV for a pipe, else the output's extension without
    // its dot.
    const auto formatName = request.format.isNotEmpty() ? request.format.toLowerCase()
                            : toPipe                    ? juce::String ("wav")
                                                        : output.getFileExtension().trimCharactersAtStart (".").toLowerCase();
    if (formatName != "wav" && formatName != "flac")
        return failure ("the output's format \"" + formatName + "\" is not WAV or FLAC");

    const auto isFlac = formatName == "flac";
    // Without a requested depth the input's is kept, capped at 24 for FLAC, so a 32-bit input
    // becomes 24-bit FLAC; a requested depth is never changed.
    auto depth = request.bitDepth != 0 ? request.bitDepth : reader->bitsPerSample();
    if (request.bitDepth == 0 && isFlac && depth > 24)
        depth = 24;
    // Accepted: 16 or 24 for either format, and 32 for WAV only; e.g. an 8-bit input without
    // --bit-depth fails here.
    if (depth != 16 && depth != 24 && ! (depth == 32 && ! isFlac))
        return failure ("cannot write " + juce::String (depth) + "-bit " + (isFlac ? "FLAC" : "WAV")
                        + (request.bitDepth == 0 ? " (--bit-depth chooses another depth)" : ""));
    // 32 bits means floating-point output; every other accepted depth is integer and goes through
    // the quantiser.
    const auto integerOutput = depth != 32;

    // A run that stopped: interrupted, or a damage found in the input or the key as it was read.
    auto whyPassFailed = [&] (const juce::String& otherwise) -> juce::String
    {
        // Cancellation is checked first, so an interrupted run is reported as interrupted even if
        // a reader also found damage.
        if (cancelled.load())
            return "interrupted";
        if (reader->damage().isNotEmpty())
            return damaged (*reader);
        if (key != nullptr && key->damage().isNotEmpty())
            return "the key " + request.key.getFileName() + ": " + damaged (*key);
        return otherwise;
    };

    const auto rate = reader->sampleRate();
    RenderOutcome outcome;
    outcome.ok = true;
    outcome.warnings = keyWarnings;
    outcome.sampleRate = rate;
    outcome.integerOutput = integerOutput;

    // Runs through the file: with a loudness to reach, a first one measures what the strip
    // gives; when the ceiling's limiter then has work, up to three more measure what it leaves
    // and correct the gain; the last one writes.
    const auto measuring = request.targetLufs.has_value();
    constexpr int corrections = 3;
    // E.g. a target with a ceiling gives 1 + 1 + 3 = 5 runs, a target alone 2 and no target 1; the
    // count only divides the progress.
    const auto runs = 1 + (measuring ? 1 : 0) + (measuring && request.ceilingDb ? corrections : 0);
    int runsDone = 0;
    const auto audioSeconds = (double) reader->claimedFrames() / rate;
    // Each run is an equal share of the progress; e.g. halfway through the second of five runs
    // reports (1 + 0.5) / 5 = 0.3.
    auto share = [&progress, &runsDone, runs, audioSeconds] (double done)
    {
        if (progress)
            progress ((runsDone + done) / runs, audioSeconds);
    };
    auto limiterFor = [&]() -> std::optional<TruePeakLimiter>
    {
        if (request.ceilingDb)
            return TruePeakLimiter (channels, rate, *request.ceilingDb);
        return std::nullopt;
    };
    auto measureOutput = [&] (float gain, bool limited, double& lufs, double& truePeakDb)
    {
        // A measuring run writes nothing: its sink only feeds the meter and always returns true.
        LoudnessMeter measured (channels, rate, request.dualMono);
        auto limiter = limited ? limiterFor() : std::nullopt;
        const auto ran = pass (*reader, key.get(), gain, limiter ? &*limiter : nullptr, cancelled, share,
                               [&] (const auto&, int, const auto& block, int start, int frames)
                               {
                                   measured.add (block, start, frames);
                                   return true;
                               });
        ++runsDone;
        lufs = measured.integratedLufs();
        truePeakDb = measured.truePeakDb();
        return ran;
    };
    // Gains below -1000 dB give zero.
    auto gainOf = [] (double db) { return juce::Decibels::decibelsToGain ((float) db, -1000.0f); };

    if (measuring)
    {
        double lufs = 0.0, truePeakDb = 0.0;
        // The first run is unlimited at unity gain and measures the strip's own loudness and true
        // peak.
        if (! measureOutput (1.0f, false, lufs, truePeakDb))
            return failure (whyPassFailed (damaged (*reader)));
        // A loudness that cannot be measured leaves the gain alone and skips the corrections.
        if (std::isfinite (lufs))
        {
            // E.g. a target of -14 LUFS and a measured -20 give a gain of +6 dB.
            outcome.gainDb = *request.targetLufs - lufs;
            // The limiter takes some loudness off where it works; the gain makes up for it.
            // Limited, the loudness grows no faster than the gain: the first correction adds the
            // shortfall, which cannot overshoot; later ones follow the slope of the last two
            // limited runs, 6 dB at most.
            auto gainDb = outcome.gainDb;
            std::optional<std::pair<double, double>> previous; // gain and loudness, limited
            // Corrections run only when a ceiling is set and the unlimited peak plus the gain goes
            // above it; e.g. a peak of -3 dBTP plus 6 dB gives 3, above a ceiling of -1.
            const auto limited = request.ceilingDb && truePeakDb + gainDb > *request.ceilingDb;
            for (int correction = 0; limited && correction < corrections; ++correction)
            {
                if (! measureOutput (gainOf (gainDb), true, lufs, truePeakDb))
                    return failure (whyPassFailed (damaged (*reader)));
                outcome.gainDb = gainDb;
                // Stops within 0.02 LU of the target, or when a limited run cannot be measured.
                if (! std::isfinite (lufs) || std::abs (*request.targetLufs - lufs) < 0.02)
                    break;
                // The first correction uses a slope of 1 and so adds the shortfall; later ones
                // divide by the measured slope, held to 0.2 to 1. E.g. a shortfall of 1.2 LU at a
                // slope of 0.5 asks for 2.4 dB, inside the 6 dB limit.
                const auto slope = previous && std::abs (gainDb - previous->first) > 1.0e-6
                                       ? juce::jlimit (0.2, 1.0, (lufs - previous->second) / (gainDb - previous->first))
                                       : 1.0;
                previous = std::make_pair (gainDb, lufs);
                gainDb += juce::jlimit (-6.0, 6.0, (*request.targetLufs - lufs) / slope);
                // After the last correction the outcome holds a gain that no run has measured.
                outcome.gainDb = gainDb;
            }
        }
        // Progress moves to the start of the writing run, whatever corrections were skipped.
        runsDone = runs - 1;
    }

    // Swept only for a file output, before this run's own temporary file exists, so that file
    // cannot be among those removed.
    if (! toPipe)
        for (const auto& name : removeAbandonedTemporaryFiles (output))
            outcome.warnings.add ("removed " + name + ", which an interrupted run left unfinished");
    // A failure from here on still tells what was removed.
    auto failureTelling = [&outcome] (const juce::String& message)
    {
        // Keeps the warnings gathered so far: removed files and a short key.
        auto failed = failure (message);
        failed.warnings = outcome.warnings;
        return failed;
    };

    // A file is written beside its output and moved into place when complete; a pipe takes the
    // samples as they come.
    std::optional<juce::TemporaryFile> temporary;
    std::unique_ptr<FileLock> beingWritten;
    struct Release
    {
        int slot = -1;
        // Frees the slot on every return from here on, early or not.
        ~Release() { temporaryFiles().remove (slot); }
    } release;
    if (! toPipe)
    {
        // A hidden temporary file named after the output, which the final move puts in its place.
        temporary.emplace (output, juce::TemporaryFile::useHiddenFile);
        // Held locked for the whole run, so another run's sweep finds it taken and leaves it.
        beingWritten = std::make_unique<FileLock> (temporary->getFile());
        // When the slots are full this gives -1, and the file is simply not listed.
        release.slot = temporaryFiles().add (temporary->getFile().getFullPathName());
    }

    std::unique_ptr<AudioFileWriter> writer;
    bool writeFailed = false;
    const StandardOutputStream* pipe = nullptr;
    {
        std::unique_ptr<juce::OutputStream> stream;
        if (toPipe)
        {
            auto standardOutput = std::make_unique<StandardOutputStream>();
            // A plain pointer kept so that the pipe's own failure can be checked after the writer
            // that owns the stream is done.
            pipe = standardOutput.get();
            stream = std::move (standardOutput);
        }
        else
        {
            stream = std::make_unique<CheckedFileStream> (temporary->getFile(), writeFailed);
            // The flag is set by the stream's constructor when the temporary file could not be
            // opened.
            if (writeFailed)
                return failureTelling ("cannot write into " + output.getParentDirectory().getFullPathName());
        }
        // The tail is included when asked for, so a pipe's header states the final length.
        const auto expectedFrames = reader->claimedFrames()
                                    + (request.tail ? (juce::int64) std::ceil (TovrinChannelStripProcessor::tailSeconds * rate) : 0);
        writer = AudioFileWriter::create (formatName, std::move (stream), rate, channels, depth, expectedFrames, whyNot);
        if (writer == nullptr)
            return failureTelling (whyNot);
    }

    std::optional<Quantiser> quantiser;
    // Dither is used only at 16 bits; 24-bit output is quantised without it.
    if (integerOutput)
        quantiser.emplace (depth, depth == 16 ? request.dither : Quantiser::Dither::none, channels);

    std::optional<LoudnessMeter> inputLoudness, outputLoudness;
    if (request.measure)
    {
        inputLoudness.emplace (channels, rate, request.dualMono);
        outputLoudness.emplace (channels, rate, request.dualMono);
    }
    // What an integer output holds, as floats again: the figures told are those of the file.
    juce::AudioBuffer<float> asWritten (channels, request.blockSize);
    juce::int64 written = 0;
    auto limiter = limiterFor();
    const auto ran = pass (*reader, key.get(), gainOf (outcome.gainDb), limiter ? &*limiter : nullptr, cancelled, share,
                           [&] (const auto& inputBlock, int inputFrames, const auto& block, int start, int frames)
                           {
                               // Counts only the frames that reach the sink, so the latency
                               // skipped at the start is left out.
                               written += frames;
                               if (! quantiser)
                               {
                                   if (request.measure)
                                   {
                                       // The input loudness takes only the frames read from the
                                       // file in this block, none during the run-on past its end.
                                       inputLoudness->add (inputBlock, 0, inputFrames);
                                       outputLoudness->add (block, start, frames);
                                   }
                                   return writer->writeFloats (block, start, frames);
                               }
                               // Converting the quantised steps back to floats makes the output
                               // figures match the file's samples, with clipping and dither
                               // included.
                               const auto* const* steps = quantiser->process (block, start, frames);
                               if (request.measure)
                               {
                                   for (int ch = 0; ch < channels; ++ch)
                                       for (int i = 0; i < frames; ++i)
                                           asWritten.setSample (ch, i, fromLeftJustified (steps[ch][i]));
                                   inputLoudness->add (inputBlock, 0, inputFrames);
                                   outputLoudness->add (asWritten, 0, frames);
                               }
                               return writer->writeIntegers (steps, frames);
                           });
    // A failed pass reports cancellation or damage before it falls back to a full disk.
    if (! ran)
        return failureTelling (whyPassFailed ("writing failed (is the disk full?)"));

    outcome.frames = written;
    if (request.measure)
    {
        outcome.inputLufs = inputLoudness->integratedLufs();
        outcome.inputTruePeakDb = inputLoudness->truePeakDb();
        outcome.outputLufs = outputLoudness->integratedLufs();
        outcome.outputTruePeakDb = outputLoudness->truePeakDb();
    }
    if (limiter)
        outcome.limiterReductionDb = limiter->largestReductionDb();
    if (quantiser)
        outcome.clippedSamples = quantiser->clippedSamples();
    // Faults are added to the outcome but do not stop the file from being finished and moved into
    // place.
    tellFaults (outcome);

    // For a pipe, the stream's own failure is checked as well as the writer's result.
    const auto finished = writer->finish() && (pipe == nullptr || ! pipe->failed());
    // Resetting destroys the stream, whose last flush can still set writeFailed, so the flag is
    // read only after this.
    writer.reset();
    if (! finished || writeFailed)
        return failureTelling (toPipe ? "writing into the pipe failed" : "writing failed (is the disk full?)");

    // Only now is the target replaced; every earlier return leaves an existing output untouched,
    // and the TemporaryFile deletes its file.
    if (temporary && ! temporary->overwriteTargetFileWithTemporary())
        return failureTelling ("cannot move the finished file into place");
    return outcome;
}

int FileRenderer::renderedChannels (const AudioFileReader& reader) const
{
    // The larger of the file's and the requested channel count: a mono file with 2 requested is
    // rendered in stereo, and a stereo file is never reduced.
    return std::max (reader.channels(), request.channels);
}

bool FileRenderer::pass (AudioFileReader& reader, AudioFileReader* key, float gain, TruePeakLimiter* limiter, const std::atomic<bool>& cancelled,
                         const std::function<void (double)>& progress,
                         const std::function<bool (const juce::AudioBuffer<float>&, int, const juce::AudioBuffer<float>&, int, int)>& sink)
{
    // Both readers start from the beginning on every pass; a stream that cannot go back fails the
    // pass.
    if (! reader.rewind() || (key != nullptr && ! key->rewind()))
        return false;
    const auto keyChannels = key != nullptr ? key->channels() : 0;
    const auto channels = renderedChannels (reader);
    const auto rate = reader.sampleRate();
    const auto blockSize = request.blockSize;

    // The processor as a host would load it: the file's rate and channels, the block size.
    // A new processor writes missing presets into the folder: one at a time.
    static std::mutex constructing;
    // The lock covers only construction, not processing.
    auto processor = [] { const std::scoped_lock guard (constructing); return std::make_unique<TovrinChannelStripProcessor>(); }();
    const auto layout = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    // The key bus takes the key file's channel count and is disabled when there is no key.
    const auto keyLayout = keyChannels > 0 ? juce::AudioChannelSet::canonicalChannelSet (keyChannels) : juce::AudioChannelSet::disabled();
    // The main input with the sidechain, then the main output; a layout the processor refuses
    // fails the pass.
    if (! processor->setBusesLayout ({ { layout, keyLayout }, { layout } }))
        return false;
    settings.applyTo (*processor);
    processor->setRateAndBufferSizeDetails (rate, blockSize);
    processor->setNonRealtime (true);
    processor->prepareToPlay (rate, blockSize);

    // The output lines up with the input: the latency is skipped at its start and the input
    // runs on by as much. --tail adds the ring-out the plug-in tells.
    const auto latency = (juce::int64) processor->getLatencySamples() + (limiter != nullptr ? limiter->latency() : 0);
    const auto inputFrames = reader.claimedFrames();
    const auto outputFrames = inputFrames + (request.tail ? (juce::int64) std::ceil (processor->getTailLengthSeconds() * rate) : 0);
    const auto framesToProcess = outputFrames + latency;

    // The key is heard for the input's length, as far as it lasts.
    const auto keyFrames = key != nullptr ? std::min (inputFrames, key->claimedFrames()) : (juce::int64) 0;
    juce::AudioBuffer<float> input (channels, blockSize), keyInput (std::max (keyChannels, 1), blockSize);
    juce::AudioBuffer<float> block (channels + keyChannels, blockSize);
    juce::MidiBuffer midi;
    juce::int64 read = 0, toSkip = latency;

    // Each iteration handles one block until the output frames and the latency have all gone
    // through.
    while (read < framesToProcess)
    {
        if (cancelled.load())
            return false;

        const auto frames = (int) std::min ((juce::int64) blockSize, framesToProcess - read);
        // The frames still in the file for this block; e.g. 1000 left with a block size of 512
        // give 512, then 488, then 0 during the run-on.
        const auto fromFile = (int) juce::jlimit ((juce::int64) 0, (juce::int64) frames, inputFrames - read);
        // setSize keeps its memory when it shrinks for a short last block.
        input.setSize (channels, frames, false, false, true);
        input.clear();
        // A short read means a damage or a failed read: the pass stops and run reports why.
        if (fromFile > 0 && reader.readNext (input, fromFile) < fromFile)
            return false;
        // A mono file rendered in stereo: the same signal on both sides.
        if (reader.channels() < channels)
            input.copyFrom (1, 0, input, 0, 0, fromFile);

        // The host's buffer: the input's channels, then the key's.
        block.setSize (channels + keyChannels, frames, false, false, true);
        // Frames past fromFile are copied too, as cleared silence that lets the processor ring
        // out.
        for (int ch = 0; ch < channels; ++ch)
            block.copyFrom (ch, 0, input, ch, 0, frames);
        if (key != nullptr)
        {
            // Measured from the input's position, so the key stays sample-aligned with the input.
            const auto fromKey = (int) juce::jlimit ((juce::int64) 0, (juce::int64) frames, keyFrames - read);
            keyInput.setSize (keyChannels, frames, false, false, true);
            keyInput.clear();
            if (fromKey > 0 && key->readNext (keyInput, fromKey) < fromKey)
                return false;
            for (int ch = 0; ch < keyChannels; ++ch)
                block.copyFrom (channels + ch, 0, keyInput, ch, 0, frames);
        }
        read += frames;

        processor->processBlock (block, midi);
        // A view over the first channels of the host's buffer, with no copy; the key channels are
        // left out.
        juce::AudioBuffer<float> output (block.getArrayOfWritePointers(), channels, frames);
        // The loudness gain comes after the strip and before the limiter, so the limiter catches
        // the peaks it raises.
        output.applyGain (gain);
        if (limiter != nullptr)
            limiter->process (output, 0, frames);

        // E.g. a latency of 69 with blocks of 64: the first block is skipped whole and the second
        // reaches the sink from frame 5 on.
        const auto skip = (int) std::min ((juce::int64) frames, toSkip);
        toSkip -= skip;
        // A sink that returns false, as on a failed write, stops the pass.
        if (frames > skip && ! sink (input, fromFile, output, skip, frames - skip))
            return false;
        progress ((double) read / (double) framesToProcess);
    }
    // Whatever the file holds past its claimed length, and a signature over all of it, are
    // checked at its end; a key's too, when it was read to its end.
    return reader.checkEnd() && (key == nullptr || keyFrames < key->claimedFrames() || key->checkEnd());
}

void FileRenderer::tellFaults (RenderOutcome& outcome) const
{
    // Clipping is a fault unless it is allowed; the count comes from the quantiser, so a
    // floating-point output never reports any.
    if (outcome.clippedSamples > 0 && ! request.allowClipping)
        outcome.faults.add (juce::String (outcome.clippedSamples) + (outcome.clippedSamples == 1 ? " sample" : " samples")
                            + " clipped (--allow-clipping accepts them)");
    // The loudness and peak faults need the measured output, so they are checked only when
    // measuring.
    if (! request.measure)
        return;
    if (request.targetLufs)
    {
        const auto target = juce::String (*request.targetLufs, 1) + " LUFS";
        // An unmeasurable output loudness is reported first; otherwise a miss by more than 0.1 LU,
        // naming the ceiling as the cause when the limiter reduced anything.
        if (! std::isfinite (outcome.outputLufs))
            outcome.faults.add ("too short or too quiet to measure its loudness (that takes 0.4 s of sound above -70 LUFS); "
                                "written without a loudness gain");
        else if (std::abs (outcome.outputLufs - *request.targetLufs) > 0.1)
            outcome.faults.add ("reached " + juce::String (outcome.outputLufs, 1) + " LUFS, not the target of " + target
                                + (outcome.limiterReductionDb > 0.0 ? ": the true-peak ceiling holds it down (a higher --true-peak "
                                                                      "or a lower --loudness lets it land)"
                                                                    : ""));
    }
    // A 0.1 dB margin above the ceiling is let through; e.g. -0.95 dBTP against a ceiling of -1
    // passes.
    if (request.ceilingDb && outcome.outputTruePeakDb > *request.ceilingDb + 0.1)
        outcome.faults.add ("true peak " + juce::String (outcome.outputTruePeakDb, 2) + " dBTP, above the ceiling of "
                            + juce::String (*request.ceilingDb, 1) + " dBTP");
}

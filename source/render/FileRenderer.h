#pragma once

#include "AudioFileReader.h"
#include "Quantiser.h"
#include "RenderSettings.h"
#include "TruePeakLimiter.h"


#include <atomic>
#include <functional>
#include <optional>

/** What to render: one input file into one output file. */
struct RenderRequest
{
    juce::File input, output;
    /** The output goes to standard output (a pipe) instead of a file. */
    bool toStandardOutput = false;
    /** "wav" or "flac"; empty: the output's extension says. */
    juce::String format;
    /** 16, 24 or 32 (WAV only, floating point); 0: the input's depth where the format has it. */
    int bitDepth = 0;
    /** For 16-bit outputs; 24-bit ones are rounded without dither. */
    Quantiser::Dither dither = Quantiser::Dither::tpdf;
    bool tail = false;
    bool force = false;
    /** Whether to measure the input's and the output's loudness and true peak. */
    bool measure = true;
    int blockSize = 512;
    /** The output's integrated loudness to reach with a gain after the strip. */
    std::optional<double> targetLufs;
    /** The true peak the output may reach, in dBTP: a limiter after the gain holds it. */
    std::optional<double> ceilingDb;
    /** A mono file is measured as it sounds on two speakers (+3 dB). */
    bool dualMono = false;
    /** Clipped samples in an integer output are told without failing the file. */
    bool allowClipping = false;
    /** 2: a mono file is rendered in stereo, the same signal on both sides; 0: as the input. */
    int channels = 0;
    /** What the detectors hear when they listen to a key; none when empty. */
    juce::File key;
};

/** How a render went. */
struct RenderOutcome
{
    bool ok = false;
    juce::String message;
    double sampleRate = 0.0;
    juce::int64 frames = 0;
    juce::int64 clippedSamples = 0;
    bool integerOutput = false;
    double inputLufs = 0.0, inputTruePeakDb = 0.0, outputLufs = 0.0, outputTruePeakDb = 0.0;
    /** The gain --loudness added after the strip, in dB. */
    double gainDb = 0.0;
    /** The largest reduction of the true-peak ceiling's limiter, in dB. */
    double limiterReductionDb = 0.0;
    /** What the user should know of besides the result, told also with --quiet. */
    juce::StringArray warnings;
    /** What went wrong in a file that was still written (a target missed, clipping): told,
        and the file counts as failed. */
    juce::StringArray faults;
};

/** Renders one file through its own processor, as the plug-in would process it in a host at
    the same block size. The output is written to a temporary file beside it and moved into
    place only when complete; nothing is written when a check fails first. */
class FileRenderer
{
public:
    FileRenderer (const RenderSettings& settings, RenderRequest request);

    /** Gets the share done, 0 to 1, of all the runs through the file that its render takes,
        and the seconds of audio the file holds. */
    using Progress = std::function<void (double share, double audioSeconds)>;

    /** Checks the request and renders; cancelled is read between blocks. */
    RenderOutcome run (const Progress& progress, const std::atomic<bool>& cancelled);

    /** The temporary files being written now, for a signal handler to remove: called with each
        path, from any thread, without allocating. */
    static void forEachTemporaryFile (void (*visit) (const char* path));

private:
    /** One run of the whole file through a fresh processor, each block of output handed to
        the sink after the gain and the ceiling's limiter; false when the sink or the reading
        failed or the run was cancelled. */
    bool pass (AudioFileReader& reader, AudioFileReader* key, float gain, TruePeakLimiter* limiter, const std::atomic<bool>& cancelled,
               const std::function<void (double share)>& progress,
               const std::function<bool (const juce::AudioBuffer<float>& input, int inputFrames,
                                         const juce::AudioBuffer<float>& output, int start, int frames)>& sink);

    /** Opens a file to read, or says why it cannot be rendered from. */
    static std::unique_ptr<AudioFileReader> openChecked (const juce::File& file, juce::String& whyNot);

    /** The channels the file is rendered and written with. */
    int renderedChannels (const AudioFileReader& reader) const;

    /** Adds to the outcome what makes a written file count as failed. */
    void tellFaults (RenderOutcome& outcome) const;

    const RenderSettings& settings;
    RenderRequest request;
};

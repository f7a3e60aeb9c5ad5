#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

/** The input and the output of the strip, each summed to mono, for the editor's spectrum
    analyzer. The audio thread copies samples into two lock-free FIFOs, only while an analyzer
    reads them, and drops what does not fit; the reader takes them on its own thread. */
class AnalyzerTap
{
public:
    enum class Point
    {
        input,
        output
    };

    /** Samples each FIFO holds: a sixth of a second at 192 kHz, five times what a reader that
        wakes 30 times a second takes each time. */
    static constexpr int capacity = 1 << 15;

    AnalyzerTap();

    /** Audio thread: copies a block's mono sum, when a reader is there. */
    void push (Point point, const juce::AudioBuffer<float>& buffer) noexcept;

    /** Audio thread: as many zeros, for a block answered as silence without running. */
    void pushSilence (int numSamples) noexcept;

    /** Reader: starts or stops the copying. Starting drops what an earlier reader left. */
    void setReading (bool shouldRead) noexcept;
    bool isReading() const noexcept { return reading.load (std::memory_order_acquire); }

    /** Reader: moves up to maxSamples of a point's samples into destination; returns how many. */
    int pull (Point point, float* destination, int maxSamples) noexcept;

private:
    struct Fifo
    {
        juce::AbstractFifo indices { capacity };
        std::vector<float> samples = std::vector<float> ((size_t) capacity);
    };

    Fifo& fifoFor (Point point) noexcept { return point == Point::input ? inputFifo : outputFifo; }

    template <typename SampleAt>
    static void write (Fifo& fifo, int numSamples, SampleAt sampleAt) noexcept;

    Fifo inputFifo, outputFifo;
    std::atomic<bool> reading { false };
};

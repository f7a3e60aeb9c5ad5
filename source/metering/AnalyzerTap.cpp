/*
 * push and pushSilence run on the audio thread and write into the AbstractFifo for their point;
 * pull runs on the reader's thread and drains it; setReading flips the atomic flag that gates the
 * writes.
 */
#include "AnalyzerTap.h"

AnalyzerTap::AnalyzerTap() = default;

template <typename SampleAt>
void AnalyzerTap::write (Fifo& fifo, int numSamples, SampleAt sampleAt) noexcept
{
    // Writes only what fits and drops the rest of the block, so the audio thread never waits for
    // the reader.
    const auto scope = fifo.indices.write (std::min (numSamples, fifo.indices.getFreeSpace()));
    // written counts the samples handed out across both regions of the write scope, so the sample
    // index stays continuous when the ring wraps.
    scope.forEach ([&fifo, &sampleAt, written = 0] (int index) mutable { fifo.samples[(size_t) index] = sampleAt (written++); });
}

void AnalyzerTap::push (Point point, const juce::AudioBuffer<float>& buffer) noexcept
{
    const auto channels = buffer.getNumChannels();
    if (! isReading() || channels == 0)
        return;

    // Channels are averaged, not summed: equal left and right give the same level as the mono
    // signal.
    const auto scale = 1.0f / (float) channels;
    write (fifoFor (point), buffer.getNumSamples(), [&buffer, channels, scale] (int i)
           {
               auto sum = 0.0f;
               for (int ch = 0; ch < channels; ++ch)
                   sum += buffer.getSample (ch, i);
               return sum * scale;
           });
}

void AnalyzerTap::pushSilence (int numSamples) noexcept
{
    if (! isReading())
        return;
    for (auto* fifo : { &inputFifo, &outputFifo })
        write (*fifo, numSamples, [] (int) { return 0.0f; });
}

void AnalyzerTap::setReading (bool shouldRead) noexcept
{
    // The drain runs while the flag is still false, so no push adds samples during it.
    if (shouldRead && ! isReading())
        for (auto* fifo : { &inputFifo, &outputFifo })
            fifo->indices.read (fifo->indices.getNumReady());

    reading.store (shouldRead, std::memory_order_release);
}

int AnalyzerTap::pull (Point point, float* destination, int maxSamples) noexcept
{
    auto& fifo = fifoFor (point);
    // Reads no more than is ready, so a short count means the FIFO ran dry.
    const auto scope = fifo.indices.read (std::min (maxSamples, fifo.indices.getNumReady()));
    int count = 0;
    scope.forEach ([&] (int index) { destination[count++] = fifo.samples[(size_t) index]; });
    return count;
}

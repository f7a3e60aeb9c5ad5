// Prints how many samples later the first channel of the second audio file runs than that of
// the first: the lag of their cross-correlation's peak within MAX_LAG samples either way,
// refined between samples by a parabola through the peak and its neighbours. The middle half
// of the files is compared, away from their starts and ends. For a tone, keep MAX_LAG under
// half its period, where the next peak lies.   Usage: SignalDelay REFERENCE DELAYED MAX_LAG
#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace
{
std::unique_ptr<juce::AudioBuffer<float>> read (juce::AudioFormatManager& formats, const juce::File& file)
{
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || reader->lengthInSamples <= 0)
        return {};
    auto buffer = std::make_unique<juce::AudioBuffer<float>> ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (buffer.get(), 0, buffer->getNumSamples(), 0, true, true);
    return buffer;
}

double correlation (const float* a, const float* b, int start, int length, int lag)
{
    double sum = 0.0;
    for (int n = start; n < start + length; ++n)
        sum += (double) a[n] * (double) b[n + lag];
    return sum;
}
} // namespace

int main (int argc, char* argv[])
{
    const auto maxLag = argc == 4 ? juce::String (argv[3]).getIntValue() : 0;
    if (maxLag < 1)
    {
        std::cerr << "usage: SignalDelay REFERENCE DELAYED MAX_LAG\n";
        return 2;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto reference = read (formats, juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const auto delayed = read (formats, juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    if (reference == nullptr || delayed == nullptr)
    {
        std::cerr << "SignalDelay: cannot read both files\n";
        return 1;
    }

    const auto samples = std::min (reference->getNumSamples(), delayed->getNumSamples());
    const auto start = samples / 4, length = samples / 2;
    if (length < 4 * maxLag)
    {
        std::cerr << "SignalDelay: the files are too short\n";
        return 1;
    }

    const auto* a = reference->getReadPointer (0);
    const auto* b = delayed->getReadPointer (0);
    std::vector<double> r (2 * maxLag + 1);
    for (int lag = -maxLag; lag <= maxLag; ++lag)
        r[(size_t) (lag + maxLag)] = correlation (a, b, start, length, lag);

    const auto peak = (int) (std::max_element (r.begin() + 1, r.end() - 1) - r.begin());
    const auto left = r[(size_t) peak - 1], centre = r[(size_t) peak], right = r[(size_t) peak + 1];
    const auto curvature = left - 2.0 * centre + right;
    const auto offset = curvature < 0.0 ? 0.5 * (left - right) / curvature : 0.0;
    std::cout << juce::String ((double) (peak - maxLag) + offset, 3) << "\n";
    return 0;
}

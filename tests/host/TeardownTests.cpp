// Instances created, automated and deleted the way validators and DAWs do it: the host's
// message loop keeps dispatching while a worker thread drives the plug-in, and the instance is
// deleted from a message the worker posts. On a display, the host's own windows come and go
// meanwhile, as a DAW's do.
#include "host/HostHelpers.h"
#include "support/TestNoise.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <random>
#include <thread>

using namespace host;

namespace
{
constexpr int rounds = 200;

/** One round: a worker automates and processes the instance as a validator's test thread does,
    then posts its deletion, which this thread's message loop carries out. */
void runRound (std::unique_ptr<juce::AudioPluginInstance> plugin, std::uint32_t seed)
{
    std::atomic<bool> deleted { false };
    auto* instance = plugin.get();

    std::thread worker ([&, instance]
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> position (0.0f, 1.0f);
        auto samples = testNoise (2, 512, seed, 0.5f);

        for (int block = 0; block < 3; ++block)
        {
            for (auto* parameter : instance->getParameters())
            {
                parameter->setValue (position (random));
                parameter->getCurrentValueAsText();
            }
            juce::AudioBuffer<float> buffer (2, 512);
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, samples.data() + ch * 512, 512);
            juce::MidiBuffer midi;
            instance->processBlock (buffer, midi);
        }

        juce::MessageManager::callAsync ([&] { plugin.reset(); deleted = true; });
    });

    pumpUntil ([&] { return deleted.load(); }, 20000);
    worker.join();
    EXPECT_TRUE (deleted.load());
}

/** A small top-level window of the host's, opened and closed every few milliseconds by the
    message loop: each time, the X server tells every client that watches top-level windows. */
class WindowTraffic : private juce::Timer
{
public:
    WindowTraffic()
    {
        window.setBounds (0, 0, 20, 20);
        startTimer (3);
    }

    ~WindowTraffic() override
    {
        stopTimer();
        window.removeFromDesktop();
    }

private:
    void timerCallback() override
    {
        if (window.isOnDesktop())
            window.removeFromDesktop();
        else
            window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
    }

    juce::Component window;
};
} // namespace

class Teardown : public testing::TestWithParam<const HostedFormat*>
{
};

INSTANTIATE_TEST_SUITE_P (Formats, Teardown, testing::ValuesIn (builtFormats()),
                          [] (const auto& info) { return std::string (info.param->name); });

TEST_P (Teardown, InstancesDeletedFromTheMessageLoopWhileItDispatches)
{
    const auto hosting = GetParam()->createFormat();
    const auto types = describeBundle (*hosting, *GetParam());
    ASSERT_FALSE (types.isEmpty());
    std::optional<WindowTraffic> windows;
    if (hasDisplay())
        windows.emplace();

    for (int round = 0; round < rounds; ++round)
    {
        juce::String error;
        auto plugin = hosting->createInstanceFromDescription (*types[0], 48000.0, 512, error);
        ASSERT_NE (plugin, nullptr) << error;
        plugin->prepareToPlay (48000.0, 512);
        runRound (std::move (plugin), (std::uint32_t) round);
    }
}

// The standalone program: JUCE's standalone window around the plug-in, which prefers a running
// JACK server, says in its title when no audio device is open, saves the user's choice to mute
// or hear the input as soon as it is made, and quits cleanly on SIGTERM and SIGINT as it does
// from its close button.
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace
{
// Set by the signal handler, read by the message thread: a lock-free atomic is safe in a handler.
std::atomic<bool> quitSignalled { false };
static_assert (std::atomic<bool>::is_always_lock_free);

extern "C" void onQuitSignal (int) { quitSignalled = true; }

void quitOnSignals()
{
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction (SIGTERM, &action, nullptr);
    sigaction (SIGINT, &action, nullptr);
}

constexpr const char* usage = R"(usage: tovrin-channel-strip
       tovrin-channel-strip render [options] INPUT...

Runs Tovrin Channel Strip on a live audio input and output, in a window: through
a JACK server when one runs, otherwise through ALSA. With "render" first,
renders audio files instead, as tovrin-channel-strip-render does
("tovrin-channel-strip render --help" tells how).

  -h, --help     this text
  --version      the program's version
)";

/** Answers the command line before any window opens: "--help" and "--version" print and end
    the program, and with "render ..." the offline renderer installed beside the program takes
    over the process, with the arguments after "render". Returns when the window is wanted. */
void answerCommandLine()
{
    const auto arguments = juce::JUCEApplicationBase::getCommandLineParameterArray();
    if (arguments.isEmpty())
        return;
    if (arguments[0] == "-h" || arguments[0] == "--help" || arguments[0] == "--version")
    {
        if (arguments[0] == "--version")
            std::printf ("tovrin-channel-strip %s\n", JucePlugin_VersionString);
        else
            std::fputs (usage, stdout);
        std::fflush (stdout);
        std::_Exit (0);
    }
    if (arguments[0] != "render")
        return;

    // The program's own file, not the name it was started by: started through PATH, that name
    // has no folder, and the renderer would be looked for in the current one.
    const auto renderer = juce::File::getSpecialLocation (juce::File::hostApplicationPath)
                              .getSiblingFile ("tovrin-channel-strip-render");
    std::vector<std::string> words { renderer.getFullPathName().toStdString() };
    for (int i = 1; i < arguments.size(); ++i)
        words.push_back (arguments[i].toStdString());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back (word.data());
    argv.push_back (nullptr);

    ::execv (argv[0], argv.data());
    std::fprintf (stderr, "tovrin-channel-strip: cannot run %s\n", argv[0]);
    std::_Exit (2);
}

/** Chooses JACK when its server runs and the user has not chosen a device yet. */
void preferRunningJackServer (juce::AudioDeviceManager& devices, const juce::PropertySet& settings)
{
    if (settings.containsKey ("audioSetup"))
        return;

    for (auto* type : devices.getAvailableDeviceTypes())
    {
        if (type->getTypeName() != "JACK")
            continue;

        type->scanForDevices(); // lists devices only while a server runs; never starts one
        if (! type->getDeviceNames (false).isEmpty())
            devices.setCurrentAudioDeviceType (type->getTypeName(), true);
    }
}

class StandaloneApp final : public juce::JUCEApplication, private juce::Timer, private juce::Value::Listener
{
public:
    StandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = juce::CharPointer_UTF8 (JucePlugin_Name);
        options.filenameSuffix = ".settings";
        options.folderName = "~/.config";
        properties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return juce::CharPointer_UTF8 (JucePlugin_Name); }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        answerCommandLine();
        quitOnSignals();

        auto holder = std::make_unique<juce::StandalonePluginHolder> (properties.getUserSettings(), false);
        preferRunningJackServer (holder->deviceManager, *properties.getUserSettings());

        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        {
            headlessHolder = std::move (holder); // no display: the audio runs without a window
        }
        else
        {
            const auto background = juce::LookAndFeel::getDefaultLookAndFeel()
                                        .findColour (juce::ResizableWindow::backgroundColourId);
            window = std::make_unique<juce::StandaloneFilterWindow> (getApplicationName(), background, std::move (holder));
            window->setVisible (true);
        }

        // JUCE mutes the input against feedback until the user unmutes it, and writes that choice
        // only when the program quits cleanly; it is written at once, so a crash keeps it too.
        inputMuted.referTo (pluginHolder().getMuteInputValue());
        inputMuted.addListener (this);

        timerCallback();
        startTimer (100);
    }

    void shutdown() override
    {
        stopTimer();
        inputMuted.removeListener (this);
        headlessHolder = nullptr;
        window = nullptr;
        properties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        pluginHolder().savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            // Let dialogs close before quitting.
            juce::Timer::callAfterDelay (100, [] {
                if (auto* app = JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    juce::StandalonePluginHolder& pluginHolder()
    {
        return window != nullptr ? *window->pluginHolder : *headlessHolder;
    }

    void timerCallback() override
    {
        if (quitSignalled.exchange (false))
        {
            systemRequestedQuit();
            return;
        }

        if (window != nullptr)
            showDeviceStateInTitle();
    }

    void valueChanged (juce::Value&) override
    {
        pluginHolder().saveAudioDeviceState();
        properties.saveIfNeeded();
    }

    void showDeviceStateInTitle()
    {
        const auto open = window->getDeviceManager().getCurrentAudioDevice() != nullptr;
        const auto title = open ? getApplicationName()
                                : getApplicationName() + " - no audio device open: choose one under Options";

        if (window->getName() != title)
            window->setName (title);
    }

    juce::ApplicationProperties properties;
    juce::Value inputMuted;
    std::unique_ptr<juce::StandalonePluginHolder> headlessHolder;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};
} // namespace

JUCE_CREATE_APPLICATION_DEFINE (StandaloneApp)

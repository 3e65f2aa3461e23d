// The standalone program: the framework's standalone window and plug-in
// holder, plus what the stock application lacks on a machine without sound
// hardware: a notice below the editor while no audio device or no MIDI input
// is open, and a clean quit on SIGTERM.
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <csignal>
#include <iostream>
#include <fcntl.h>
#include <unistd.h>

namespace
{
//==============================================================================
// A strip below the editor, in the framework's own notification colours, that
// says which device is missing and leads to the settings. It never covers the
// editor: the window grows by its height while it shows.
class DeviceNotice : public juce::Component
{
public:
    static constexpr int lineHeight = 16;

    explicit DeviceNotice (std::function<void()> openSettings)
    {
        setOpaque (true);
        text.setColour (juce::Label::textColourId, juce::Colours::black);
        text.setJustificationType (juce::Justification::centredLeft);
        text.setFont (juce::Font (14.0f));
        settings.onClick = std::move (openSettings);
        addAndMakeVisible (text);
        addAndMakeVisible (settings);
    }

    void setMessage (const juce::String& message)
    {
        text.setText (message, juce::dontSendNotification);
        lines = juce::StringArray::fromLines (message).size();
    }

    juce::String getMessage() const { return text.getText(); }
    int preferredHeight() const     { return lines * lineHeight + 14; }

    void paint (juce::Graphics& g) override
    {
        auto r = getLocalBounds();
        g.setColour (juce::Colours::darkgoldenrod);
        g.fillRect (r.removeFromTop (1));
        g.setColour (juce::Colours::lightgoldenrodyellow);
        g.fillRect (r);
    }

    void resized() override
    {
        auto r = getLocalBounds().reduced (6);
        settings.setBounds (r.removeFromRight (78).withSizeKeepingCentre (78, 22));
        text.setBounds (r);
    }

private:
    juce::Label text;
    juce::TextButton settings { "Settings..." };
    int lines = 1;
};

//==============================================================================
class TonkelWindow : public juce::StandaloneFilterWindow,
                     private juce::ChangeListener
{
public:
    TonkelWindow (const juce::String& title, juce::PropertySet* settings)
        : StandaloneFilterWindow (title,
                                  juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                  settings, false, {}, nullptr, {},
                                  // Every MIDI input, present or plugged in later, plays.
                                  true),
          notice ([this] { pluginHolder->showAudioSettingsDialog(); })
    {
        // The holder opens the inputs on its first timer tick; opening them
        // now keeps the notice from naming MIDI as missing until then.
        for (const auto& input : juce::MidiInput::getAvailableDevices())
            getDeviceManager().setMidiInputDeviceEnabled (input.identifier, true);

        addChildComponent (notice);
        getDeviceManager().addChangeListener (this);
        updateNotice();
    }

    ~TonkelWindow() override
    {
        getDeviceManager().removeChangeListener (this);
    }

    juce::BorderSize<int> getContentComponentBorder() override
    {
        auto border = StandaloneFilterWindow::getContentComponentBorder();
        if (notice.isVisible())
            border.setBottom (border.getBottom() + notice.preferredHeight());
        return border;
    }

    void resized() override
    {
        StandaloneFilterWindow::resized();

        if (auto* content = getContentComponent())
            notice.setBounds (content->getX(), content->getBottom(), content->getWidth(), notice.preferredHeight());
    }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { updateNotice(); }

    void updateNotice()
    {
        auto& devices = getDeviceManager();
        juce::StringArray missing;

        if (devices.getCurrentAudioDevice() == nullptr)
            missing.add ("No audio output device is open: Tonkel is silent.");

        bool midiOpen = false;
        for (const auto& input : juce::MidiInput::getAvailableDevices())
            midiOpen = midiOpen || devices.isMidiInputDeviceEnabled (input.identifier);
        if (! midiOpen)
            missing.add ("No MIDI input is open: nothing can play the sounds.");

        const auto message = missing.joinIntoString ("\n");
        if (message == notice.getMessage() && notice.isVisible() == ! missing.isEmpty())
            return;

        notice.setMessage (message);
        notice.setVisible (! missing.isEmpty());

        // Also for whoever started the program from a terminal.
        for (const auto& line : missing)
            std::cerr << getName() << ": " << line << std::endl;

        // The window takes the notice's height below the editor, or gives it back.
        if (auto* content = getContentComponent())
        {
            const auto border = getContentComponentBorder();
            setSize (content->getWidth() + border.getLeftAndRight(), content->getHeight() + border.getTopAndBottom());
        }
        resized();
    }

    DeviceNotice notice;
};

//==============================================================================
// SIGTERM ends the program the way closing its window does. The handler only
// writes a byte into a pipe; the message loop reads it and quits normally.
class TerminationPipe
{
public:
    explicit TerminationPipe (std::function<void()> onTerminate) : callback (std::move (onTerminate))
    {
        if (::pipe2 (fds, O_CLOEXEC | O_NONBLOCK) != 0)
            return;

        writeEnd = fds[1];
        juce::LinuxEventLoop::registerFdCallback (fds[0], [this] (int fd)
        {
            char drained[16];
            while (::read (fd, drained, sizeof (drained)) > 0) {}
            callback();
        });

        struct sigaction action {};
        action.sa_handler = handleSignal;
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction (SIGTERM, &action, nullptr);
    }

    ~TerminationPipe()
    {
        if (fds[0] < 0)
            return;

        std::signal (SIGTERM, SIG_DFL);
        writeEnd = -1;
        juce::LinuxEventLoop::unregisterFdCallback (fds[0]);
        ::close (fds[0]);
        ::close (fds[1]);
    }

private:
    static void handleSignal (int)
    {
        const int savedErrno = errno;
        if (const int fd = writeEnd; fd >= 0)
        {
            const char byte = 1;
            [[maybe_unused]] const auto written = ::write (fd, &byte, 1);
        }
        errno = savedErrno;
    }

    static inline volatile std::sig_atomic_t writeEnd = -1;
    int fds[2] { -1, -1 };
    std::function<void()> callback;
};

//==============================================================================
class TonkelStandaloneApp : public juce::JUCEApplication
{
public:
    TonkelStandaloneApp()
    {
        // The framework's usual place: ~/.config/<name>.settings.
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix  = ".settings";
        options.folderName      = "~/.config";
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override           { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override        { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override                 { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        termination = std::make_unique<TerminationPipe> ([this] { systemRequestedQuit(); });
        mainWindow = std::make_unique<TonkelWindow> (getApplicationName(), appProperties.getUserSettings());
        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        mainWindow = nullptr;
        termination = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        // Open dialogs and menus close first; the quit is tried again after.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
            {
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
    juce::ApplicationProperties appProperties;
    std::unique_ptr<TerminationPipe> termination;
    std::unique_ptr<TonkelWindow> mainWindow;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new TonkelStandaloneApp();
}

// The standalone program: the framework's standalone window and plug-in
// holder, plus what the stock application lacks on a machine without sound
// hardware: a keyboard to play on below the editor, a notice while no audio
// device or no MIDI input is open (and an output opened when one appears),
// a clean quit on SIGTERM, and a command line that answers without a
// display.
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "engine/PluginProcessor.h"
#include "kit/SampleKit.h"
#include "model/TonkelModel.h"
#include "standalone/AudioOutput.h"
#include "standalone/CommandLine.h"
#include "standalone/DeviceNotice.h"
#include "standalone/KitTool.h"
#include "standalone/OnScreenKeyboard.h"
#include "standalone/OptionsMenu.h"
#include "standalone/TerminationPipe.h"

#include <dlfcn.h>
#include <iostream>
#include <thread>

namespace
{
namespace menu = tonkel::standalone::menu;

//==============================================================================
// libjack tells stderr about every server it cannot reach, and the framework
// asks for one at every start. Its messages go nowhere instead; the window's
// notice says in the program's words when the JACK device cannot open. The
// library is loaded here before the framework loads it, so both share it.
void silenceLibjack()
{
    void* jack = ::dlopen ("libjack.so.0", RTLD_LAZY);
    if (jack == nullptr)
        return;

    using SetMessageFunction = void (*) (void (*) (const char*));
    for (auto* name : { "jack_set_error_function", "jack_set_info_function" })
        if (auto set = reinterpret_cast<SetMessageFunction> (::dlsym (jack, name)))
            set ([] (const char*) {});
}

//==============================================================================
class TonkelWindow : public juce::StandaloneFilterWindow,
                     private juce::ChangeListener
{
public:
    static constexpr const char* keyboardShownKey = "keyboardShown";

    TonkelWindow (const juce::String& title, juce::PropertySet* settings)
        : StandaloneFilterWindow (title,
                                  juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                  settings, false, {}, &preferredSetup, {},
                                  // Every MIDI input, present or plugged in later, plays.
                                  true),
          notice ([this] { pluginHolder->showAudioSettingsDialog(); }),
          keyboard (getDeviceManager(), pluginHolder->player.getMidiMessageCollector()),
          outputRetry (getDeviceManager(), [this] { reopenAudioOutput(); })
    {
        tonkel::standalone::adoptPlayersBuffer (getDeviceManager());

        // The holder opens the inputs on its first timer tick; opening them
        // now keeps the notice from naming MIDI as missing until then.
        openEveryMidiInput();

        // Children of the window itself, beside its content: resized() lays
        // them out below the editor (the framework's window asks debug builds
        // to say so by naming the base class).
        Component::addChildComponent (notice);
        Component::addChildComponent (keyboard);
        keyboard.setVisible (settings == nullptr || settings->getBoolValue (keyboardShownKey, true));
        getDeviceManager().addChangeListener (this);
        updateNotice();
    }

    ~TonkelWindow() override
    {
        getDeviceManager().removeChangeListener (this);

        // A sound being made finishes first: it reads into the processor.
        if (ownSoundWork.joinable())
            ownSoundWork.join();
    }

    juce::BorderSize<int> getContentComponentBorder() override
    {
        auto border = StandaloneFilterWindow::getContentComponentBorder();
        border.setBottom (border.getBottom() + belowEditorHeight());
        return border;
    }

    void resized() override
    {
        StandaloneFilterWindow::resized();

        if (auto* content = getContentComponent())
        {
            // The notice right below the editor, the keys below the notice.
            auto area = juce::Rectangle<int> (content->getX(), content->getBottom(), content->getWidth(), belowEditorHeight());
            notice.setBounds (area.removeFromTop (noticeHeight()));
            keyboard.setBounds (area.removeFromTop (keyboardHeight()));
        }

        keepOnScreen();
    }

    // The framework's window gets keyboard focus when clicked outside the
    // keys; the computer keys play while the window has focus, so the keys
    // take it on.
    void focusGained (FocusChangeType) override
    {
        if (keyboard.isShowing())
            keyboard.grabKeyboardFocus();
    }

    void activeWindowStatusChanged() override
    {
        StandaloneFilterWindow::activeWindowStatusChanged();
        if (isActiveWindow() && keyboard.isShowing() && ! keyboard.hasKeyboardFocus (false))
            keyboard.grabKeyboardFocus();
    }

private:
    // Read by the holder as the window's base class is made, before any member.
    static inline const juce::AudioDeviceManager::AudioDeviceSetup preferredSetup = tonkel::standalone::playersSetup();

    void openEveryMidiInput()
    {
        for (const auto& input : juce::MidiInput::getAvailableDevices())
            getDeviceManager().setMidiInputDeviceEnabled (input.identifier, true);
    }

    // The framework's own start again, on the devices there are now: the
    // chosen device, or else the default one. It reopens only the MIDI inputs
    // the settings name, and here every input plays.
    void reopenAudioOutput()
    {
        auto& devices = getDeviceManager();
        tonkel::standalone::rescanDeviceTypes (devices);
        const auto chosen = devices.createStateXml();
        const auto setup = tonkel::standalone::playersSetup (devices.getAudioDeviceSetup().bufferSize);
        devices.initialise (0, pluginHolder->getNumOutputChannels(), chosen.get(), true, {}, &setup);
        openEveryMidiInput();
        tonkel::standalone::adoptPlayersBuffer (devices);
    }

    // The framework's Options menu, with the keyboard's switch added last.
    void buttonClicked (juce::Button*) override
    {
        juce::PopupMenu m;
        m.addItem (menu::audioSettings, TRANS ("Audio/MIDI Settings..."));
        m.addSeparator();
        m.addItem (menu::saveState, TRANS ("Save current state..."));
        m.addItem (menu::loadState, TRANS ("Load a saved state..."));
        m.addSeparator();
        // The reset makes a new processor: not while a sound is read into this one.
        m.addItem (menu::resetState, TRANS ("Reset to default state"), ! ownSoundBusy);
        m.addSeparator();
        m.addItem (menu::makeFromRecording, juce::String::fromUTF8 ("Make this sound from a recording\xe2\x80\xa6"), ! ownSoundBusy);
        m.addItem (menu::useInstalledSound, "Use the installed sound again", ! ownSoundBusy && hasOwnFiles (playingSound()));
        m.addSeparator();
        m.addItem (menu::showKeyboard, TRANS ("Show the keyboard"), true, keyboard.isVisible());

        m.showMenuAsync (juce::PopupMenu::Options(),
                         [safe = juce::Component::SafePointer<TonkelWindow> (this)] (int result)
                         {
                             if (safe == nullptr || result == 0)
                                 return;
                             if (result == menu::showKeyboard)
                                 safe->setKeyboardShown (! safe->keyboard.isVisible());
                             else if (result == menu::makeFromRecording)
                                 safe->chooseRecording();
                             else if (result == menu::useInstalledSound)
                                 safe->runKitTool ({ "reset", juce::String (safe->playingSound()) }, safe->playingSound());
                             else
                                 safe->handleMenuResult (result);
                         });
    }

    //==========================================================================
    // The user's own sounds: tonkel-kit makes or removes the files, on a
    // thread of its own, and the processor then reads that sound again, so
    // it plays at once.
    TonkelAudioProcessor* tonkelProcessor() const
    {
        return dynamic_cast<TonkelAudioProcessor*> (pluginHolder->processor.get());
    }

    int playingSound() const
    {
        auto* processor = tonkelProcessor();
        return processor != nullptr ? processor->playingSound() : 0;
    }

    static bool hasOwnFiles (int sound)
    {
        const auto own = tonkel::kit::ownSoundsFolder();
        for (int note = tonkel::model::lowestNote; note <= tonkel::model::highestNote; ++note)
            if (own.getChildFile (tonkel::model::sampleFileName (sound, note)).existsAsFile())
                return true;
        return false;
    }

    void chooseRecording()
    {
        const auto sound = playingSound();
        recordingChooser = std::make_unique<juce::FileChooser> (juce::String ("Make the ") + tonkel::model::soundNames[sound] + " from a recording",
                                                                juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                                                                "*.wav;*.wave;*.aif;*.aiff;*.flac;*.ogg;*.oga;*.mp3");
        recordingChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                       [safe = juce::Component::SafePointer<TonkelWindow> (this), sound] (const juce::FileChooser& chooser) {
                                           const auto recording = chooser.getResult();
                                           if (safe != nullptr && recording != juce::File())
                                               safe->runKitTool ({ "make", juce::String (sound), recording.getFullPathName() }, sound);
                                       });
    }

    void runKitTool (const juce::StringArray& arguments, int sound)
    {
        if (ownSoundBusy)
            return;

        if (ownSoundWork.joinable())
            ownSoundWork.join();

        ownSoundBusy = true;
        ownSoundWork = std::thread ([this, processor = tonkelProcessor(), arguments, sound] {
            const auto error = tonkel::standalone::runKitTool (arguments);
            if (error.isEmpty() && processor != nullptr)
                processor->reloadSound (sound);

            juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<TonkelWindow> (this), error] {
                if (safe == nullptr)
                    return;
                safe->ownSoundBusy = false;
                if (error.isNotEmpty())
                    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Tonkel", error);
            });
        });
    }

    std::unique_ptr<juce::FileChooser> recordingChooser;
    std::thread ownSoundWork;
    bool ownSoundBusy = false; // on the message thread

    void setKeyboardShown (bool shown)
    {
        if (auto* settings = pluginHolder->settings.get())
            settings->setValue (keyboardShownKey, shown);

        keyboard.setVisible (shown);
        updateNotice (true);
    }

    // The window is placed while it shows the ruler alone, and grows
    // downwards for the missing-samples notice, the device notice and the
    // keys; it moves up rather than run off the screen's bottom, which a
    // display scale of 2 easily makes it do.
    void keepOnScreen()
    {
        if (! isOnDesktop())
            return;

        const auto bounds = getBounds();
        if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (bounds))
        {
            const auto area = display->userArea;
            const auto y = juce::jmax (area.getY(), juce::jmin (bounds.getY(), area.getBottom() - bounds.getHeight()));
            if (y != bounds.getY())
                setTopLeftPosition (bounds.getX(), y);
        }
    }

    int noticeHeight() const
    {
        auto* content = getContentComponent();
        return notice.isVisible() && content != nullptr ? notice.preferredHeight (content->getWidth()) : 0;
    }

    int keyboardHeight() const    { return keyboard.isVisible() ? tonkel::standalone::OnScreenKeyboard::preferredHeight : 0; }
    int belowEditorHeight() const { return noticeHeight() + keyboardHeight(); }

    void changeListenerCallback (juce::ChangeBroadcaster*) override { updateNotice(); }

    void updateNotice (bool layoutChanged = false)
    {
        auto& devices = getDeviceManager();
        juce::StringArray missing;

        const auto audioLine = tonkel::standalone::audioOutputNotice (devices);
        if (audioLine.isNotEmpty())
            missing.add (audioLine);

        // Whoever started the program from a terminal heard that the output
        // was missing, and hears when one opens.
        auto* device = devices.getCurrentAudioDevice();
        if (outputWasMissing && device != nullptr)
            std::cerr << getName() << ": Audio output open (" << device->getTypeName() << "): " << device->getName() << "." << std::endl;
        outputWasMissing = device == nullptr;

        bool midiOpen = false;
        for (const auto& input : juce::MidiInput::getAvailableDevices())
            midiOpen = midiOpen || devices.isMidiInputDeviceEnabled (input.identifier);
        if (! midiOpen)
            missing.add (keyboard.isVisible() ? "No MIDI input is open: play with the keys below, or connect a MIDI keyboard."
                                              : "No MIDI input is open: show the keyboard (Options menu), or connect a MIDI keyboard.");

        const auto message = missing.joinIntoString ("\n");
        if (! layoutChanged && message == notice.getMessage() && notice.isVisible() == ! missing.isEmpty())
            return;

        // Also for whoever started the program from a terminal: each line as it comes.
        const auto shown = juce::StringArray::fromLines (notice.getMessage());
        for (const auto& line : missing)
            if (! shown.contains (line))
                std::cerr << getName() << ": " << line << std::endl;

        notice.setMessage (message);
        notice.setVisible (! missing.isEmpty());

        // The window takes the notice's and the keys' height below the editor, or gives it back.
        if (auto* content = getContentComponent())
        {
            const auto border = getContentComponentBorder();
            setSize (content->getWidth() + border.getLeftAndRight(), content->getHeight() + border.getTopAndBottom());
        }
        resized();
    }

    DeviceNotice notice;
    tonkel::standalone::OnScreenKeyboard keyboard;
    juce::TooltipWindow tooltips { this }; // the keyboard's: which computer keys play
    bool outputWasMissing = false;
    tonkel::standalone::OutputRetry outputRetry;
};

//==============================================================================
class TonkelStandaloneApp : public juce::JUCEApplication
{
public:
    explicit TonkelStandaloneApp (double scaleToUse) : scale (scaleToUse)
    {
        appProperties.setStorageParameters (tonkel::standalone::settingsOptions());
    }

    const juce::String getApplicationName() override           { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override        { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override                 { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        termination = std::make_unique<TerminationPipe> ([this] { systemRequestedQuit(); });
        silenceLibjack();
        juce::Desktop::getInstance().setGlobalScaleFactor ((float) scale);
        mainWindow = std::make_unique<TonkelWindow> (getApplicationName(), appProperties.getUserSettings());
        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        // The holder saves the framework's audio setup as the window goes;
        // this one says more, and replaces it.
        std::unique_ptr<juce::XmlElement> audioSetup;
        if (mainWindow != nullptr)
            audioSetup = tonkel::standalone::audioSetupToSave (mainWindow->getDeviceManager());

        mainWindow = nullptr;
        if (auto* settings = appProperties.getUserSettings(); settings != nullptr && audioSetup != nullptr)
            settings->setValue ("audioSetup", audioSetup.get());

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
    double scale;
    juce::ApplicationProperties appProperties;
    std::unique_ptr<TerminationPipe> termination;
    std::unique_ptr<TonkelWindow> mainWindow;
};
double scaleFromCommandLine = 1.0;
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new TonkelStandaloneApp (scaleFromCommandLine);
}

// The options are read, and the display looked at, before the framework
// starts. Without a display the framework goes on with an empty list of
// screens, and its standalone window, placing itself on the primary screen,
// reads that through a null pointer.
int main (int argc, char* argv[])
{
    using namespace tonkel::standalone;
    const auto name = programName (argc > 0 ? argv[0] : nullptr);

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    const auto commandLine = parseCommandLine (arguments);
    switch (commandLine.action)
    {
        case CommandLine::Action::help:       std::cout << helpText (name);    return 0;
        case CommandLine::Action::version:    std::cout << versionText (name); return 0;
        case CommandLine::Action::usageError: std::cerr << name << ": " << commandLine.error << "\n" << usageText (name)
                                                        << "(" << name << " --help tells more)\n";
                                              return exitUsage;
        case CommandLine::Action::run:        break;
    }

    if (const auto problem = displayProblem (name))
    {
        std::cerr << name << ": " << *problem << std::endl;
        return exitRuntimeError;
    }

    scaleFromCommandLine = commandLine.scale;
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}

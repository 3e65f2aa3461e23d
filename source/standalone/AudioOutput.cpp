#include "standalone/AudioOutput.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <jack/jack.h>

namespace tonkel::standalone
{
namespace
{
// The framework's names of its Linux device types, as the settings store them.
const juce::String alsaTypeName = "ALSA", jackTypeName = "JACK";

// What the user chose in the settings (the saved or last chosen setup), if anything.
juce::String chosenType (const juce::AudioDeviceManager& devices)
{
    const auto chosen = devices.createStateXml();
    return chosen != nullptr ? chosen->getStringAttribute ("deviceType") : juce::String();
}

// "<< none >>" chosen as the output in the settings.
bool noOutputChosen (const juce::AudioDeviceManager& devices)
{
    const auto chosen = devices.createStateXml();
    return chosen != nullptr && chosen->hasAttribute ("audioOutputDeviceName")
        && chosen->getStringAttribute ("audioOutputDeviceName").isEmpty();
}

// The framework lists JACK's devices from a client it opens on the running
// server; without a server the list is empty.
bool jackTypeHasDevices (juce::AudioDeviceManager& devices)
{
    for (auto* type : devices.getAvailableDeviceTypes())
        if (type->getTypeName() == jackTypeName)
            return ! type->getDeviceNames (false).isEmpty();
    return false;
}

bool alsaDefaultOpens()
{
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open (&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return false;
    snd_pcm_close (pcm);
    return true;
}

std::vector<int> soundCards()
{
    std::vector<int> cards;
    for (int card = -1; snd_card_next (&card) == 0 && card >= 0;)
        cards.push_back (card);
    return cards;
}

// libjack is loaded at run time, as the framework loads it: a machine
// without it has no JACK server either.
bool jackServerRuns()
{
    static void* const jack = ::dlopen ("libjack.so.0", RTLD_LAZY);
    if (jack == nullptr)
        return false;

    static const auto open = reinterpret_cast<decltype (&::jack_client_open)> (::dlsym (jack, "jack_client_open"));
    static const auto close = reinterpret_cast<decltype (&::jack_client_close)> (::dlsym (jack, "jack_client_close"));
    if (open == nullptr || close == nullptr)
        return false;

    jack_status_t status {};
    auto* client = open ("Tonkel (looking for a server)", JackNoStartServer, &status);
    if (client == nullptr)
        return false;
    close (client);
    return true;
}
} // namespace

juce::AudioDeviceManager::AudioDeviceSetup playersSetup (int lastBufferSize)
{
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.bufferSize = lastBufferSize > 0 ? lastBufferSize : playersBufferSize;
    return setup;
}

void adoptPlayersBuffer (juce::AudioDeviceManager& devices)
{
    auto* device = devices.getCurrentAudioDevice();
    const auto chosen = chosenType (devices);
    if (device == nullptr || device->getTypeName() != alsaTypeName || chosen.isEmpty() || chosen == alsaTypeName
        || device->getCurrentBufferSizeSamples() == playersBufferSize
        || ! device->getAvailableBufferSizes().contains (playersBufferSize))
        return;

    auto setup = devices.getAudioDeviceSetup();
    setup.bufferSize = playersBufferSize;
    devices.setAudioDeviceSetup (setup, false);
}

std::unique_ptr<juce::XmlElement> audioSetupToSave (juce::AudioDeviceManager& devices)
{
    auto setup = devices.createStateXml();
    auto* device = devices.getCurrentAudioDevice();
    if (setup != nullptr && device != nullptr && ! setup->hasAttribute ("audioDeviceBufferSize")
        && setup->getStringAttribute ("deviceType") == device->getTypeName()
        && device->getCurrentBufferSizeSamples() == device->getDefaultBufferSize())
        setup->setAttribute ("audioDeviceBufferSize", device->getCurrentBufferSizeSamples());
    return setup;
}

juce::String audioOutputNotice (juce::AudioDeviceManager& devices)
{
    const bool jackChosenWithoutServer = chosenType (devices) == jackTypeName && ! jackTypeHasDevices (devices);
    auto* device = devices.getCurrentAudioDevice();

    if (device == nullptr)
        return jackChosenWithoutServer ? "No audio output device is open: no JACK server is running (start one, or choose ALSA)."
                                       : "No audio output device is open: Tonkel is silent.";

    // The framework falls back on the default device when JACK cannot open;
    // the settings keep JACK, so the next start tries it again.
    if (jackChosenWithoutServer && device->getTypeName() != jackTypeName)
        return "JACK is chosen, but no JACK server is running, so Tonkel plays through "
               + device->getTypeName() + ": " + device->getName() + ".";

    return {};
}

//==============================================================================
bool OutputsSeen::operator== (const OutputsSeen& other) const
{
    return alsaDefaultOpens == other.alsaDefaultOpens && jackServerRuns == other.jackServerRuns && cards == other.cards;
}

OutputsSeen lookForOutputs (bool askJack)
{
    return { alsaDefaultOpens(), askJack && jackServerRuns(), soundCards() };
}

OutputRetry::OutputRetry (juce::AudioDeviceManager& d, std::function<void()> r)
    // A thread's name in the system is at most 15 characters.
    : juce::Thread ("Output retry"), devices (d), reopen (std::move (r))
{
    // What the start found: nothing that opened, and the cards there were.
    tried.cards = soundCards();

    devices.addChangeListener (this);
    changeListenerCallback (nullptr);
    startThread();
}

OutputRetry::~OutputRetry()
{
    devices.removeChangeListener (this);
    signalThreadShouldExit();
    notify();
    stopThread (5000);
}

void OutputRetry::changeListenerCallback (juce::ChangeBroadcaster*)
{
    looking = devices.getCurrentAudioDevice() == nullptr && ! noOutputChosen (devices);
    jackChosen = chosenType (devices) == jackTypeName;
}

void OutputRetry::run()
{
    while (! threadShouldExit())
    {
        wait (intervalMs);
        if (threadShouldExit() || ! looking)
            continue;

        const auto seen = lookForOutputs (jackChosen);
        {
            const juce::ScopedLock lock (triedLock);
            if (seen == tried)
                continue;
        }

        juce::MessageManager::callAsync ([safe = juce::WeakReference<OutputRetry> (this), seen]
        {
            if (auto* self = safe.get())
                self->reopenIfStillMissing (seen);
        });
    }
}

void OutputRetry::reopenIfStillMissing (const OutputsSeen& seen)
{
    // The settings dialog shows the device types that a reopen replaces; the
    // next look tries again.
    if (! looking || juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0)
        return;

    {
        const juce::ScopedLock lock (triedLock);
        tried = seen;
    }
    reopen();
}

void rescanDeviceTypes (juce::AudioDeviceManager& devices)
{
    jassert (devices.getCurrentAudioDevice() == nullptr);

    // The old types go first: ALSA's clears the library's error handler as it
    // goes, and the new one sets its silent handler again.
    juce::Array<juce::AudioIODeviceType*> old;
    for (auto* type : devices.getAvailableDeviceTypes())
        old.add (type);
    for (auto* type : old)
        devices.removeAudioDeviceType (type);

    juce::OwnedArray<juce::AudioIODeviceType> fresh;
    devices.createAudioDeviceTypes (fresh);
    for (auto* type : fresh)
        type->scanForDevices();
    while (! fresh.isEmpty())
        devices.addAudioDeviceType (std::unique_ptr<juce::AudioIODeviceType> (fresh.removeAndReturn (0)));
}
} // namespace tonkel::standalone

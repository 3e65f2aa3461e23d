#pragma once

// How the standalone program keeps an audio output open: the buffer it asks
// ALSA for, what the notice strip says about the output, and a look for a
// device from time to time while none is open.
#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <vector>

namespace tonkel::standalone
{
// The ALSA period a player wants, in frames. The framework asks for four
// periods of 512 by default; through a sound server's ALSA plug-in that puts
// about 90 ms between a key and its sound, four of 128 about 40 ms, less than
// JACK under the same server (benchmarks/key-to-sound.sh). A JACK device
// runs at the server's own buffer size.
constexpr int playersBufferSize = 128;

// The setup the framework starts from where the settings choose no buffer
// size: the player's, or the size last open (a device opened again keeps the
// size it had).
juce::AudioDeviceManager::AudioDeviceSetup playersSetup (int lastBufferSize = 0);

// Where the framework fell back on ALSA (JACK was chosen and could not open),
// it opened ALSA at its own default buffer size: the device is opened again
// with the player's. Nothing is saved: the settings keep what the user chose.
void adoptPlayersBuffer (juce::AudioDeviceManager& devices);

// The audio setup to keep in the settings, while the device is still open.
// The framework leaves out a buffer size that equals the device type's
// default (512 frames for ALSA), which here would read as "the player's
// size" at the next start: such a size is written out.
std::unique_ptr<juce::XmlElement> audioSetupToSave (juce::AudioDeviceManager& devices);

// The notice strip's line about the audio output, or an empty string while
// the output the user chose plays.
juce::String audioOutputNotice (juce::AudioDeviceManager& devices);

// What a look around finds: whether ALSA's default device opens, whether a
// JACK server runs, and which sound cards there are.
struct OutputsSeen
{
    bool alsaDefaultOpens = false;
    bool jackServerRuns = false;
    std::vector<int> cards;

    bool operator== (const OutputsSeen& other) const;
};

// JACK is asked only when it matters (it is the chosen type): the question
// opens a client on a running server.
OutputsSeen lookForOutputs (bool askJack);

// While no audio output device is open (none could be opened at the start,
// or the one in use went away), looks every few seconds, on a thread of its
// own, whether ALSA's default device opens, a JACK server runs or the sound
// cards changed: a sound server that starts after the program, a card
// plugged in. When that changes, `reopen` runs on the message thread and
// opens the chosen device or else the default one, as at the start. It waits
// while a dialog or menu is open, and does nothing while the user has chosen
// no output device in the settings.
class OutputRetry : private juce::Thread,
                    private juce::ChangeListener
{
public:
    static constexpr int intervalMs = 2000;

    OutputRetry (juce::AudioDeviceManager& devices, std::function<void()> reopen);
    ~OutputRetry() override;

private:
    void run() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void reopenIfStillMissing (const OutputsSeen& seen);

    juce::AudioDeviceManager& devices;
    std::function<void()> reopen;
    std::atomic<bool> looking { false }, jackChosen { false };

    // What the last reopen was tried with; the thread reads it, the message thread writes it.
    juce::CriticalSection triedLock;
    OutputsSeen tried;

    JUCE_DECLARE_WEAK_REFERENCEABLE (OutputRetry)
};

// The device types made and scanned afresh, in the framework's order: ALSA
// scans its list once per type object, so a device that appeared since is
// only seen by a new one. Only while no device is open.
void rescanDeviceTypes (juce::AudioDeviceManager& devices);
} // namespace tonkel::standalone

#include "engine/PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "kit/SampleFileReader.h"
#include "kit/SampleKit.h"
#include "engine/SampleVoice.h"

#include <cmath>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

namespace model = tonkel::model;

namespace
{
// A stepwise clamp that keeps a count that only ever moves down bounded.
int loweredCount (int position, int amount)
{
    return (int) juce::jmax ((juce::int64) TonkelAudioProcessor::farPast, (juce::int64) position - amount);
}
} // namespace

//==============================================================================
TonkelAudioProcessor::TonkelAudioProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, &undoManager, "Parameters", createParameters()),
      undoManager (30000, 30)
{
    currentSound.change ((int) (parameters.getParameter (model::sound.id)->getValue() * (float) model::lastSound), farPast);
    limitVoices = parameters.getParameter (model::limit.id)->getValue() > 0.5f;

    parameters.addParameterListener (model::sound.id, this);
    parameters.addParameterListener (model::limit.id, this);

    samplesMissing = false;

    for (auto& synth : synths)
    {
        synth.setNoteStealingEnabled (true);
        for (int v = 0; v < voicesPerSound; ++v)
            synth.addVoice (new SharedSamplerVoice());
    }

    sampleBank = SampleBank::shared();
    loaderTask = std::async (std::launch::async, [this] { loadSamples(); });

    if (reportsProgramChanges)
        startTimerHz (programReportsPerSecond);
}

TonkelAudioProcessor::~TonkelAudioProcessor()
{
    stopTimer();
    loaderDone = true;
    // A loader waiting for another instance's decode stops waiting now; one
    // that is decoding finishes that file and publishes it for the others.
    sampleBank->wakeWaiters();
    parameters.removeParameterListener (model::sound.id, this);
    parameters.removeParameterListener (model::limit.id, this);
}

juce::AudioProcessorValueTreeState::ParameterLayout TonkelAudioProcessor::createParameters()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { model::sound.id, 0 }, model::sound.name, 0, model::lastSound, 0));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { model::limit.id, 0 }, model::limit.name, true));
    return layout;
}

//==============================================================================
const juce::String TonkelAudioProcessor::getName() const { return "Tonkel"; }
bool TonkelAudioProcessor::acceptsMidi() const { return true; }
bool TonkelAudioProcessor::producesMidi() const { return false; }
bool TonkelAudioProcessor::isMidiEffect() const { return false; }
double TonkelAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool TonkelAudioProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* TonkelAudioProcessor::createEditor()
{
    const auto sound = currentSound.get();
    return new TonkelAudioProcessorEditor (*this, (unsigned char) sound);
}

int TonkelAudioProcessor::getNumPrograms() { return numSounds; }
int TonkelAudioProcessor::getCurrentProgram() { return (int) currentSound.get(); }

void TonkelAudioProcessor::setCurrentProgram (int index)
{
    // Hosts have been seen to send indices outside the list; keep the value normalised.
    const auto value = juce::jlimit (0.0f, 1.0f, model::normalisedSound (index));
    parameters.getParameter (model::sound.id)->setValueNotifyingHost (value);
}

const juce::String TonkelAudioProcessor::getProgramName (int index)
{
    if (juce::isPositiveAndBelow (index, numSounds))
        return model::soundNames[index];
    return {};
}

void TonkelAudioProcessor::changeProgramName (int, const juce::String&) {}

void TonkelAudioProcessor::prepareToPlay (double newSampleRate, int)
{
    // A rate that is not a number or lies outside what an int (and the
    // step logic's far-past marker) can carry would make the conversion
    // undefined; such a call keeps the rate in force.
    if (! (newSampleRate >= 1.0 && newSampleRate < 1000000.0))
        return;

    const auto rate = (int) newSampleRate;
    sampleRate = rate;
    for (auto& synth : synths)
        synth.setCurrentPlaybackSampleRate ((double) rate);
}

void TonkelAudioProcessor::releaseResources() {}

bool TonkelAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.getMainInputChannelSet() != layouts.getMainOutputChannelSet())
        return false;

    const auto channels = layouts.getMainInputChannelSet().size();
    return channels == 1 || channels == 2;
}

void TonkelAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == model::sound.id)
    {
        // The tree also reports the first "change" when the value is unchanged.
        // Ringing out the sound that keeps playing would render its synthesiser
        // twice per block, so only a real change starts a ring-out.
        if (currentSound.change (juce::jlimit (0, numSounds - 1, (int) newValue), sampleRate.load()))
            reportProgramChange();
    }
    else if (parameterID == model::limit.id)
    {
        limitVoices = newValue > 0.5f;
    }
}

void TonkelAudioProcessor::reportProgramChange()
{
    if (! reportsProgramChanges)
        return;

    // Never at once: the change may come from inside a host's own call (its
    // program box setting the program), and a report then calls back into
    // the host, which Ardour 7 (VST3) waits on for ever. Off the message
    // thread the framework's VST3 wrapper would tell the host only through
    // the audio thread's parameter output, and the audio thread must not
    // post at all.
    programChangeUnreported = true;
}

void TonkelAudioProcessor::timerCallback()
{
    if (programChangeUnreported.exchange (false))
        updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

//==============================================================================
juce::String TonkelAudioProcessor::sampleFileName (int sound, int note)
{
    return model::sampleFileName (sound, note);
}

void TonkelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;

    int n = buffer.getNumSamples();

    // Under the VST3 wrapper the buffer is the wrapper's own scratch memory,
    // sized for the longest block the host promised when preparing. A host
    // that breaks that promise would have this write past it: render no more
    // than was prepared.
    if (wrapperType == wrapperType_VST3 && getBlockSize() > 0)
        n = juce::jmin (n, getBlockSize());

    if (buffer.getNumChannels() == 0 || n <= 0)
        return;

    buffer.clear (0, n);

    voiceLimiter.process (midiMessages, n, sampleRate.load(), limitVoices);

    // The sound, and the ring-out of the one before it, as one hand-over.
    const auto handOver = currentSound.read();
    const auto sound = juce::jmin (handOver.current, numSounds - 1);
    const auto ringingOut = handOver.ringOutLeft > 0 ? juce::jmin (handOver.previous, numSounds - 1) : -1;

    // A synthesiser that rendered the last block and renders no more (a
    // ring-out that ended, or was cut short by another change) stops its
    // voices at once: left as they are, they would play on from where they
    // stopped the next time that sound renders.
    for (const auto rendered : soundsRenderedLastBlock)
        if (rendered >= 0 && rendered != ringingOut && rendered != sound)
            synths[rendered].allNotesOff (0, false);

    if (ringingOut >= 0)
    {
        synths[ringingOut].renderNextBlock (buffer, voiceLimiter.tailMidi, 0, juce::jmin (n, handOver.ringOutLeft));
        // A change of sound made meanwhile restarts the ring-out; keep its value.
        currentSound.ringOutRendered (handOver, loweredCount (handOver.ringOutLeft, n));
    }

    synths[sound].renderNextBlock (buffer, voiceLimiter.playMidi, 0, n);

    soundsRenderedLastBlock[0] = ringingOut;
    soundsRenderedLastBlock[1] = sound;
}

//==============================================================================
void TonkelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    std::ostringstream text;
    text << stateVersion << '\n'
         << (int) currentSound.get() << '\n'
         << (limitVoices.get() ? 1 : 0) << '\n';

    juce::MemoryOutputStream stream (destData, false);
    stream.writeString (juce::String (text.str()));
}

namespace
{
// The saved bytes as text, decoded as the framework decodes them (byte-order
// marks, UTF-16, Windows-1252). The framework's decoder reads the byte after
// a UTF-8 byte-order mark that ends the data, one past the host's buffer, so
// it is handed a copy that ends in a zero byte.
juce::String decodeSavedText (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return {};

    juce::HeapBlock<char> terminated ((size_t) sizeInBytes + 1, true);
    std::memcpy (terminated.get(), data, (size_t) sizeInBytes);
    return juce::String::createStringFromData (terminated.get(), sizeInBytes);
}
} // namespace

void TonkelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    try
    {
        const auto text = decodeSavedText (data, sizeInBytes);

        std::stringstream stream (std::string (text.toRawUTF8()), std::ios::in | std::ios::out);
        std::string line;

        // A line that is missing converts like an empty one: it fails, and
        // nothing read before it is undone.
        auto readNumber = [&stream, &line]
        {
            if (! std::getline (stream, line, '\n'))
                line.clear();
            return std::stoi (line);
        };

        readNumber(); // the format version; every version so far reads the same

        const auto sound = readNumber();
        parameters.getParameter (model::sound.id)->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, model::normalisedSound (sound)));

        const auto limit = readNumber();
        parameters.getParameter (model::limit.id)->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, (float) limit));
    }
    catch (const std::exception& e)
    {
        logger.debug ("Error loading saved data: " + juce::String::fromUTF8 (e.what()), true);
    }
    catch (...)
    {
        logger.debug ("Error loading saved data", true);
    }
}

//==============================================================================
juce::File TonkelAudioProcessor::kitSearchFolder() const
{
    if (wrapperType == wrapperType_Standalone)
        return tonkel::kit::programFolder();

    // A plug-in: the folder of its library, as the host loaded it.
    auto folder = juce::File::getSpecialLocation (juce::File::currentApplicationFile);
    if (! folder.isDirectory())
        folder = folder.getParentDirectory();
    return folder;
}

juce::SynthesiserSound::Ptr TonkelAudioProcessor::readNote (const juce::File& ownFolder, const juce::File& folder,
                                                            int sound, int note, const std::function<bool()>& stopped)
{
    try
    {
        SampleBank::Key key;
        const auto file = tonkel::kit::findSampleFile (ownFolder, folder, sound, note, key);

        if (file == juce::File())
        {
            samplesMissing = true;
            return nullptr;
        }

        // Read by whichever instance decodes the file; a refused file is never
        // kept, so every instance that meets it comes here and counts it
        // missing. Decoding happens here, outside the synthesiser's lock.
        auto decode = [&file] { return SampleFileReader::read (file, 1.0); };
        const auto data = sampleBank->fetch (key, decode, stopped);

        if (data == nullptr)
        {
            // Deleted while waiting for another instance's decode: not missing.
            if (! stopped())
                samplesMissing = true;
            return nullptr;
        }

        juce::BigInteger notes;
        notes.setRange (note, 1, true);
        return new SharedSamplerSound (juce::String (note), data, notes, note, 0.0, (double) 0.008f);
    }
    catch (...)
    {
        // Out of memory on a huge file, for instance: the note stays silent.
        samplesMissing = true;
        return nullptr;
    }
}

void TonkelAudioProcessor::loadSamples()
{
    // Looked up once: the module's file does not move while it is loaded, and
    // a host that changes its working folder meanwhile cannot send the loader
    // somewhere else halfway.
    const auto folder = kitSearchFolder();
    const auto ownFolder = tonkel::kit::ownSoundsFolder();
    const auto stopped = [this] { return loaderDone.get(); };

    for (int sound = 0; sound < numSounds; ++sound)
        for (int note = lowestNote; note <= highestNote; ++note)
        {
            if (stopped())
                return;

            // addSound takes the synthesiser's lock only to append the sound.
            if (auto read = readNote (ownFolder, folder, sound, note, stopped))
            {
                try
                {
                    synths[sound].addSound (read);
                }
                catch (...)
                {
                    samplesMissing = true;
                }
            }
        }

    loaderDone = true;
}

void TonkelAudioProcessor::reloadSound (int sound)
{
    if (sound < 0 || sound >= numSounds)
        return;

    // The first load fills each synthesiser once; this comes after it.
    if (loaderTask.valid())
        loaderTask.wait();

    const auto folder = kitSearchFolder();
    const auto ownFolder = tonkel::kit::ownSoundsFolder();
    juce::ReferenceCountedArray<juce::SynthesiserSound> sounds;

    for (int note = lowestNote; note <= highestNote; ++note)
        if (auto read = readNote (ownFolder, folder, sound, note, [] { return false; }))
            sounds.add (read);

    // Swapped under the synthesiser's own lock, so that a block renders the
    // old notes or the new ones, never none. Voices still playing an old
    // note hold it until they end.
    auto& synth = synths[sound];
    const juce::ScopedLock lock (synth.getLock());
    synth.clearSounds();
    for (auto* read : sounds)
        synth.addSound (read);
}

//==============================================================================
namespace
{
thread_local juce::AudioProcessor* lastCreatedProcessor = nullptr;
}

juce::AudioProcessor* takeLastCreatedProcessor()
{
    return std::exchange (lastCreatedProcessor, nullptr);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new TonkelAudioProcessor();
    lastCreatedProcessor = processor;
    return processor;
}

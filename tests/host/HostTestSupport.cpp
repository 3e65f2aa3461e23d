#include "HostTestSupport.h"

namespace hosttest
{

juce::File builtModule (ModuleFormat format)
{
    if (format == ModuleFormat::vst2)
        return juce::File (TONKEL_VST2_MODULE);

    // The target file is Tonkel.vst3/Contents/x86_64-linux/Tonkel.so.
    return juce::File (TONKEL_VST3_LIBRARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

juce::File renderTool() { return juce::File (TONKEL_RENDER_EXE); }
juce::File demoMidi() { return juce::File (TONKEL_DEMO_MIDI); }

ScratchFolder::ScratchFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getNonexistentChildFile ("tonkel-host-test", "", false))
{
    folder.createDirectory();
}

ScratchFolder::~ScratchFolder()
{
    folder.deleteRecursively();
}

void writeConstantKit (const juce::File& libraryFolder, std::initializer_list<int> sounds,
                       float (*levelOf) (int, int), double seconds)
{
    const auto kit = libraryFolder.getChildFile ("Tonkel");
    kit.createDirectory();
    const auto frames = (int) std::lround (44100.0 * seconds);
    juce::AudioBuffer<float> samples (1, frames);
    juce::WavAudioFormat wav;

    for (const auto sound : sounds)
        for (int note = 59; note <= 79; ++note)
        {
            const auto file = kit.getChildFile (juce::String (sound).paddedLeft ('0', 2) + "_"
                                                + juce::String (note) + ".wav");
            file.deleteFile();
            samples.clear();

            for (int i = 0; i < frames; ++i)
                samples.setSample (0, i, levelOf (sound, note));

            auto stream = std::make_unique<juce::FileOutputStream> (file);
            jassert (stream->openedOk());
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 1, 32, {}, 0));
            stream.release();
            writer->writeFromAudioSampleBuffer (samples, 0, frames);
        }
}

std::unique_ptr<Hosted> loadHosted (const juce::File& module, ModuleFormat format,
                                    double sampleRate, int blockSize)
{
    auto hosted = std::make_unique<Hosted>();
    hosted->loaded = hosted->host.load (module, format, sampleRate, blockSize);
    return hosted;
}

juce::MemoryBlock vst3ComponentState (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock component;

    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (const auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());

    return component;
}

std::string asText (const juce::MemoryBlock& block)
{
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

} // namespace hosttest

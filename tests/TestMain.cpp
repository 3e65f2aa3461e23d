// Test runner: the main thread is the framework's message thread, as in a host.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "LoaderProbe.h"
#include "XlibSetup.h"

#include <cstring>

// A probe flag as the first argument turns the process into a single probe run whose result is the
// exit code; GoogleTest is not started then.
int main (int argc, char** argv)
{
    if (argc > 1 && std::strcmp (argv[1], tonkeltest::loaderProbeFlag) == 0)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        return tonkeltest::runLoaderProbe();
    }

    if (argc > 1 && std::strcmp (argv[1], tonkeltest::deleteProbeFlag) == 0)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        return tonkeltest::runDeleteProbe();
    }

    if (argc > 1 && std::strcmp (argv[1], tonkeltest::closeProbeFlag) == 0)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        return tonkeltest::runCloseProbe();
    }

    // The probe takes argv[2], so the flag without a value falls through to the tests.
    if (argc > 2 && std::strcmp (argv[1], tonkeltest::bankProbeFlag) == 0)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        return tonkeltest::runBankProbe (argv[2]);
    }

    // XInitThreads has to be the first Xlib call, so this comes before JUCE opens the display.
    tonkeltest::prepareXlib();
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}

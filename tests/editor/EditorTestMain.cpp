// Runner for the editor tests: the main thread is the framework's message
// thread, as in a host, and windows go to the X display in DISPLAY.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "XlibSetup.h"

int main (int argc, char** argv)
{
    tonkeltest::prepareXlib();
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}

// Runner for the editor tests: the main thread is the framework's message
// thread, as in a host, and windows go to the X display in DISPLAY.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

namespace
{
// Under a bare X server (no window manager) the first window may raise
// harmless protocol errors; Xlib's default handler would end the process.
int ignoreXError (void*, void*) { return 0; }

void prepareXlib()
{
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
    {
        using InitThreads = int (*)();
        using SetErrorHandler = void* (*) (int (*) (void*, void*));

        if (auto initThreads = (InitThreads) dlsym (x11, "XInitThreads"))
            initThreads();
        if (auto setHandler = (SetErrorHandler) dlsym (x11, "XSetErrorHandler"))
            setHandler (ignoreXError);
    }
}
} // namespace

int main (int argc, char** argv)
{
    prepareXlib();
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}

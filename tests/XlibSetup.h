#pragma once

#include <dlfcn.h>

namespace tonkeltest
{
// Under a bare X server (no window manager) the first window may raise
// harmless protocol errors; Xlib's default handler would end the process.
// Windows are also touched from the OpenGL render thread, hence XInitThreads.
inline int ignoreXError (void*, void*) { return 0; }

inline void prepareXlib()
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
} // namespace tonkeltest

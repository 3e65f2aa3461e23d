// Holds back what the process writes to its standard error stream, for
// libraries that explain themselves there (Xlib, lilv): the caller passes on
// what it wants of it, or nothing. POSIX only; needs no framework.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace tonkel
{
class CapturedStandardError
{
public:
    CapturedStandardError()
    {
        std::fflush (stderr);
        capture = memfd_create ("tonkel-stderr", MFD_CLOEXEC);
        original = capture >= 0 ? dup (STDERR_FILENO) : -1;

        if (original < 0 || dup2 (capture, STDERR_FILENO) < 0)
            release();
    }

    ~CapturedStandardError() { release(); }

    CapturedStandardError (const CapturedStandardError&) = delete;
    CapturedStandardError& operator= (const CapturedStandardError&) = delete;

    /** Restores the stream and returns what was written to it meanwhile. */
    std::string finish()
    {
        std::string text;

        if (capture >= 0)
        {
            std::fflush (stderr);
            dup2 (original, STDERR_FILENO);
            char chunk[4096];
            for (auto at = (off_t) 0;;)
            {
                const auto n = pread (capture, chunk, sizeof (chunk), at);
                if (n <= 0)
                    break;
                text.append (chunk, (size_t) n);
                at += n;
            }
        }

        release();
        return text;
    }

private:
    void release()
    {
        if (original >= 0)
        {
            dup2 (original, STDERR_FILENO);
            close (original);
        }
        if (capture >= 0)
            close (capture);
        original = capture = -1;
    }

    int capture = -1, original = -1;
};
} // namespace tonkel

/* A slow disk for the tests, put in front of a program with LD_PRELOAD: opens
   of the files whose path contains $TONKEL_OPEN_MATCH wait, and are logged.
   Everything else, and the opening itself, is the C library's.

     TONKEL_OPEN_MATCH     the part of the path that marks a file (required)
     TONKEL_OPEN_DELAY_MS  each such open first waits this long
     TONKEL_OPEN_GATE      ... or until this file exists (at most a minute)
     TONKEL_OPEN_LOG       each such path is appended to this file once opened

   The loader's reading of a kit and the render tool's wait for it are tested
   through it against real files, with no hook in the code under test. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef int (*open_fn) (const char*, int, ...);
typedef int (*openat_fn) (int, const char*, int, ...);

static void sleep_ms (long ms)
{
    struct timespec t = { ms / 1000, (ms % 1000) * 1000000L };
    while (nanosleep (&t, &t) != 0) {}
}

static int matches (const char* path)
{
    const char* match = getenv ("TONKEL_OPEN_MATCH");
    return path != NULL && match != NULL && *match != '\0' && strstr (path, match) != NULL;
}

static void before_open (const char* path)
{
    const char* delay = getenv ("TONKEL_OPEN_DELAY_MS");
    const char* gate = getenv ("TONKEL_OPEN_GATE");

    if (delay != NULL)
        sleep_ms (atol (delay));

    if (gate != NULL)
        for (int waited = 0; waited < 60000 && access (gate, F_OK) != 0; waited += 5)
            sleep_ms (5);

    const char* log = getenv ("TONKEL_OPEN_LOG");
    if (log != NULL)
    {
        /* Through the C library's own open, never this one. */
        open_fn real = (open_fn) dlsym (RTLD_NEXT, "open");
        const int fd = real (log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0)
        {
            char line[4096];
            const int length = snprintf (line, sizeof line, "%s\n", path);
            if (length > 0 && (size_t) length < sizeof line)
                (void) !write (fd, line, (size_t) length);
            close (fd);
        }
    }
}

static mode_t mode_of (int flags, va_list args)
{
    return (flags & (O_CREAT | __O_TMPFILE)) != 0 ? (mode_t) va_arg (args, int) : 0;
}

/* Every open, whatever its name, as the C library's openat (or openat64)
   relative to `dir`: open (path) is openat (AT_FDCWD, path). */
static int gated_openat (const char* real, int dir, const char* path, int flags, mode_t mode)
{
    if (matches (path))
        before_open (path);
    return ((openat_fn) dlsym (RTLD_NEXT, real)) (dir, path, flags, mode);
}

/* The mode argument, present only where the flags create a file. */
#define MODE_AFTER(flags) \
    va_list args;         \
    va_start (args, flags); \
    const mode_t mode = mode_of (flags, args); \
    va_end (args)

int open (const char* path, int flags, ...) { MODE_AFTER (flags); return gated_openat ("openat", AT_FDCWD, path, flags, mode); }
int open64 (const char* path, int flags, ...) { MODE_AFTER (flags); return gated_openat ("openat64", AT_FDCWD, path, flags, mode); }
int openat (int dir, const char* path, int flags, ...) { MODE_AFTER (flags); return gated_openat ("openat", dir, path, flags, mode); }
int openat64 (int dir, const char* path, int flags, ...) { MODE_AFTER (flags); return gated_openat ("openat64", dir, path, flags, mode); }

/* What fortified builds call when the flags are not known at compile time. */
int __open_2 (const char* path, int flags) { return open (path, flags); }
int __open64_2 (const char* path, int flags) { return open64 (path, flags); }

/*
 * Turns a SIGTERM into a call of the callback on the message loop, with writeEnd as the one value
 * the handler shares with the object: it is set before the handler is installed and cleared before
 * the pipe closes.
 */
#include "standalone/TerminationPipe.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

TerminationPipe::TerminationPipe (std::function<void()> onTerminate) : callback (std::move (onTerminate))
{
    if (::pipe2 (fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    writeEnd = fds[1];
    juce::LinuxEventLoop::registerFdCallback (fds[0], [this] (int fd)
    {
        char drained[16];
        while (::read (fd, drained, sizeof (drained)) > 0) {}
        callback();
    });

    struct sigaction action {};
    action.sa_handler = handleSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction (SIGTERM, &action, nullptr);
}

TerminationPipe::~TerminationPipe()
{
    if (fds[0] < 0)
        return;

    std::signal (SIGTERM, SIG_DFL);
    writeEnd = -1;
    juce::LinuxEventLoop::unregisterFdCallback (fds[0]);
    ::close (fds[0]);
    ::close (fds[1]);
}

void TerminationPipe::handleSignal (int)
{
    // A failing write would change errno under whatever code the signal interrupted, so its value
    // is put back.
    const int savedErrno = errno;
    if (const int fd = writeEnd; fd >= 0)
    {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write (fd, &byte, 1);
    }
    errno = savedErrno;
}

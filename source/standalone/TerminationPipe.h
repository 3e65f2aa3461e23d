#pragma once

#include <csignal>
#include <functional>

// SIGTERM ends the program the way closing its window does. The handler only
// writes a byte into a pipe; the message loop reads it and quits normally.
class TerminationPipe
{
public:
    explicit TerminationPipe (std::function<void()> onTerminate);
    ~TerminationPipe();

    TerminationPipe (const TerminationPipe&) = delete;
    TerminationPipe& operator= (const TerminationPipe&) = delete;

private:
    static void handleSignal (int);

    static inline volatile std::sig_atomic_t writeEnd = -1;
    int fds[2] { -1, -1 };
    std::function<void()> callback;
};

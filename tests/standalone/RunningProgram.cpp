/*
 * Starts a program through the shell and then follows it from outside by its process id and by the
 * windows it puts on the X display. The constructor opens the display and spawns the child, and
 * the window queries and close requests go through findWindow, which ties a window to the child by
 * process id and title. Signals and waiting use the process id alone, so they work without a
 * display. The recorded exit status marks the child as reaped, and after that neither sendSignal
 * nor the destructor touches the process id again.
 */
#include "RunningProgram.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace standalonetest
{
namespace
{
Display* asDisplay (void* d) { return static_cast<Display*> (d); }

// Under a bare X server windows come and go while the tree is read; a
// vanished window is not an error here.
int ignoreXErrors (Display*, XErrorEvent*) { return 0; }

std::optional<long> cardinalProperty (Display* d, Window w, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<long> value;

    // Xlib hands back format 32 items as an array of long, even where long is 64 bits wide, hence
    // the cast. A missing property leaves count at 0 and gives an empty result.
    if (XGetWindowProperty (d, w, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success
        && data != nullptr && format == 32 && count == 1)
        value = *reinterpret_cast<long*> (data);

    if (data != nullptr)
        XFree (data);
    return value;
}

// The framework writes WM_NAME as UTF8_STRING, which XFetchName does not read.
std::string windowTitle (Display* d, Window w)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;

    // The length is counted in 32-bit units, so 256 reads at most 1024 bytes of title.
    if (XGetWindowProperty (d, w, XA_WM_NAME, 0, 256, False, AnyPropertyType, &type, &format, &count, &after, &data) == Success
        && data != nullptr && format == 8)
        title.assign (reinterpret_cast<const char*> (data), count);

    if (data != nullptr)
        XFree (data);
    return title;
}
} // namespace

std::map<std::string, std::string> environmentWith (const std::map<std::string, std::string>& changes)
{
    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
    {
        // Split at the first '=' only, since a value may hold more of them: "A=b=c" gives A the
        // value "b=c".
        const std::string entry (*e);
        const auto eq = entry.find ('=');
        if (eq != std::string::npos)
            env[entry.substr (0, eq)] = entry.substr (eq + 1);
    }
    for (const auto& [name, value] : changes)
        env[name] = value;
    return env;
}

RunningProgram::RunningProgram (const std::vector<std::string>& argv,
                                const std::map<std::string, std::string>& environment,
                                const juce::File& outputFile,
                                const juce::File& errorFile)
{
    display = XOpenDisplay (nullptr);
    XSetErrorHandler (ignoreXErrors);

    // The framework offers WM_DELETE_WINDOW only if these atoms already exist
    // when it starts, as they do once any window manager has run. A bare
    // test server has none, so this process makes them, as a desktop would.
    if (auto* d = asDisplay (display))
        for (auto* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS" })
            XInternAtom (d, name, False);

    std::vector<std::string> envStrings;
    for (const auto& [name, value] : environment)
        envStrings.push_back (name + "=" + value);

    // These arrays only point into argv and envStrings, so envStrings must be complete before its
    // pointers are taken and both must outlive the spawn.
    std::vector<char*> args, env;
    for (const auto& a : argv)        args.push_back (const_cast<char*> (a.c_str()));
    for (const auto& e : envStrings)  env.push_back (const_cast<char*> (e.c_str()));
    args.push_back (nullptr);
    env.push_back (nullptr);

    // The shell's exec looks the name up on the child's PATH and leaves the
    // pid as it is.
    std::vector<char*> shellArgs { const_cast<char*> ("/bin/sh"), const_cast<char*> ("-c"),
                                   const_cast<char*> ("exec \"$0\" \"$@\"") };
    // After the -c script, the first argument becomes $0 and the rest "$@": { "prog", "-x" } runs
    // exec "prog" "-x". The null that ends args also ends this list.
    shellArgs.insert (shellArgs.end(), args.begin(), args.end());

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, outputFile.getFullPathName().toRawUTF8(),
                                      O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The actions run in the order added, so descriptor 1 is already the output file when it is
    // copied to 2. Sharing one open file keeps both streams on one offset, so they don't overwrite
    // each other.
    if (errorFile == juce::File())
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);
    else
        posix_spawn_file_actions_addopen (&actions, 2, errorFile.getFullPathName().toRawUTF8(),
                                          O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);

    pid_t child = -1;
    // Success here means that the shell started. A name it can't find shows up later, as exit code
    // 127 from waitForExit.
    if (posix_spawn (&child, "/bin/sh", &actions, nullptr, shellArgs.data(), env.data()) == 0)
        pid = child;
    posix_spawn_file_actions_destroy (&actions);
}

RunningProgram::~RunningProgram()
{
    // Once the status has been collected the system may give the number to another process, so
    // only an unreaped child is killed. The wait then keeps it from staying behind as a zombie.
    if (pid > 0 && ! exitStatus.has_value())
    {
        ::kill (pid, SIGKILL);
        int status = 0;
        ::waitpid (pid, &status, 0);
    }
    if (display != nullptr)
        XCloseDisplay (asDisplay (display));
}

unsigned long RunningProgram::findWindow (const std::string& title) const
{
    auto* d = asDisplay (display);
    if (d == nullptr || pid <= 0)
        return 0;

    const Atom pidAtom = XInternAtom (d, "_NET_WM_PID", False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;

    // Only direct children of the root are examined, and the first viewable one matching both
    // process id and title wins. 0 stands for no match.
    if (XQueryTree (d, DefaultRootWindow (d), &root, &parent, &children, &count))
    {
        for (unsigned int i = 0; i < count && found == 0; ++i)
        {
            XWindowAttributes attributes {};
            if (cardinalProperty (d, children[i], pidAtom) == (long) pid
                && XGetWindowAttributes (d, children[i], &attributes) && attributes.map_state == IsViewable
                && windowTitle (d, children[i]) == title)
                found = children[i];
        }
        if (children != nullptr)
            XFree (children);
    }
    return found;
}

std::optional<juce::Rectangle<int>> RunningProgram::window (const std::string& title) const
{
    const auto w = findWindow (title);
    if (w == 0)
        return {};

    auto* d = asDisplay (display);
    // The position in the attributes is relative to the parent window, so the window's own origin
    // is translated to root coordinates instead.
    XWindowAttributes attributes {};
    int x = 0, y = 0;
    Window child = 0;
    if (! XGetWindowAttributes (d, w, &attributes)
        || ! XTranslateCoordinates (d, w, DefaultRootWindow (d), 0, 0, &x, &y, &child))
        return {};

    return juce::Rectangle<int> (x, y, attributes.width, attributes.height);
}

bool RunningProgram::requestClose (const std::string& title) const
{
    const auto w = findWindow (title);
    if (w == 0)
        return false;

    auto* d = asDisplay (display);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom (d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (d, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the message goes to the client that created the window. The flush
    // pushes it out of Xlib's buffer now; true means it was sent, not that the window has closed.
    const bool sent = XSendEvent (d, w, False, NoEventMask, &event) != 0;
    XFlush (d);
    return sent;
}

void RunningProgram::sendSignal (int signal) const
{
    if (pid > 0 && ! exitStatus.has_value())
        ::kill (pid, signal);
}

std::optional<int> RunningProgram::waitForExit (int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (pid > 0 && ! exitStatus.has_value())
    {
        int status = 0;
        // WNOHANG returns 0 while the child runs, so the loop polls about every 20 ms and checks
        // at least once even with a timeout of 0. An exit code of 3 is stored as 3, an end by
        // SIGKILL (9) as 137; later calls return the stored value at once.
        const auto done = ::waitpid (pid, &status, WNOHANG);
        if (done == pid)
            exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        else if (done < 0 || juce::Time::getMillisecondCounter() > end)
            break;
        else
            juce::Thread::sleep (20);
    }
    return exitStatus;
}
} // namespace standalonetest

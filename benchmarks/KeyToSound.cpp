// Key-to-sound latency of a program on the X display: presses a key in its
// window through XTest (as xdotool does) and listens on JACK ports (the
// monitor of a sound server's sink, say) for the sound that follows. Both
// ends read one clock: the key's moment is jack_get_time() right before the
// event goes to the X server, and the sound's is the start of the JACK cycle
// that carried it (jack_get_cycle_times) plus the onset's place in that
// cycle. Prints one line per press and a summary; asserts nothing.
//
//   tonkel_key_to_sound --title Tonkel --key g --port sink:monitor_FL [--presses 10] [--gap-ms 1500]
#include <jack/jack.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
// About -60 dBFS: above the noise floor of any resampler, below the first
// millisecond of every sound of the kit.
constexpr float onsetLevel = 1.0e-3f;

jack_client_t* client = nullptr;
jack_port_t* input = nullptr;

// Set by the main thread before a press; the process callback then looks
// for the first loud sample and stores its time. It also keeps the time of
// the last loud sample, so that a press waits for silence.
std::atomic<bool> listening { false };
std::atomic<jack_time_t> onsetTime { 0 }, lastLoudTime { 0 };

int process (jack_nframes_t frames, void*)
{
    const auto* samples = static_cast<const float*> (jack_port_get_buffer (input, frames));

    jack_nframes_t cycleFrames = 0;
    jack_time_t cycleStart = 0, nextStart = 0;
    float periodUsecs = 0.0f;
    if (jack_get_cycle_times (client, &cycleFrames, &cycleStart, &nextStart, &periodUsecs) != 0)
        return 0;

    auto timeOf = [&] (jack_nframes_t i) { return cycleStart + (jack_time_t) ((double) i * (double) (nextStart - cycleStart) / frames); };
    std::optional<jack_nframes_t> first, last;
    for (jack_nframes_t i = 0; i < frames; ++i)
        if (std::fabs (samples[i]) >= onsetLevel)
        {
            first = first.value_or (i);
            last = i;
        }

    if (first)
    {
        lastLoudTime = timeOf (*last);
        if (listening.exchange (false))
            onsetTime = timeOf (*first);
    }
    return 0;
}

Window findWindow (Display* display, Window window, const std::string& title)
{
    // The framework writes the title as UTF8_STRING, which XFetchName does not read.
    XTextProperty name {};
    if (XGetWMName (display, window, &name) && name.value != nullptr)
    {
        const bool match = title == std::string (reinterpret_cast<const char*> (name.value), name.nitems);
        XFree (name.value);
        XWindowAttributes attributes;
        if (match && XGetWindowAttributes (display, window, &attributes) && attributes.map_state == IsViewable)
            return window;
    }

    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree (display, window, &root, &parent, &children, &count))
    {
        for (unsigned int i = 0; i < count && found == 0; ++i)
            found = findWindow (display, children[i], title);
        if (children != nullptr)
            XFree (children);
    }
    return found;
}

[[noreturn]] void fail (const std::string& message)
{
    std::fprintf (stderr, "tonkel_key_to_sound: %s\n", message.c_str());
    std::exit (1);
}
} // namespace

int main (int argc, char** argv)
{
    std::string title = "Tonkel", key = "g";
    std::vector<std::string> ports;
    int presses = 10, gapMs = 1500;

    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--title")        title = value;
        else if (option == "--key")     key = value;
        else if (option == "--port")    ports.push_back (value);
        else if (option == "--presses") presses = std::atoi (value.c_str());
        else if (option == "--gap-ms")  gapMs = std::atoi (value.c_str());
        else fail ("unknown option " + option);
    }
    if (ports.empty() || presses < 1)
        fail ("usage: tonkel_key_to_sound --title T --key K --port P [--port P] [--presses N] [--gap-ms MS]");

    jack_status_t status {};
    client = jack_client_open ("tonkel-key-to-sound", JackNoStartServer, &status);
    if (client == nullptr)
        fail ("no JACK server (or sound server with a JACK interface) to listen on");
    input = jack_port_register (client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback (client, process, nullptr);
    if (input == nullptr || jack_activate (client) != 0)
        fail ("cannot activate the JACK client");
    for (const auto& port : ports)
        if (jack_connect (client, port.c_str(), jack_port_name (input)) != 0)
            fail ("cannot connect " + port);

    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        fail ("cannot open the display");
    const Window window = findWindow (display, DefaultRootWindow (display), title);
    if (window == 0)
        fail ("no window titled " + title);
    const KeyCode code = XKeysymToKeycode (display, XStringToKeysym (key.c_str()));
    if (code == 0)
        fail ("no key " + key);

    XSetInputFocus (display, window, RevertToParent, CurrentTime);
    XSync (display, False);
    std::this_thread::sleep_for (std::chrono::milliseconds (gapMs));

    std::vector<double> latencies;
    for (int press = 0; press < presses; ++press)
    {
        // The last note's tail (or a late note) would read as this press's sound.
        for (int waited = 0; (std::int64_t) (jack_get_time() - lastLoudTime) < 300000 && waited < 50; ++waited)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));

        onsetTime = 0;
        listening = true;
        const auto pressed = jack_get_time();
        XTestFakeKeyEvent (display, code, True, CurrentTime);
        XFlush (display);
        std::this_thread::sleep_for (std::chrono::milliseconds (80));
        XTestFakeKeyEvent (display, code, False, CurrentTime);
        XFlush (display);

        std::this_thread::sleep_for (std::chrono::milliseconds (gapMs));
        listening = false;
        if (onsetTime == 0)
        {
            std::printf ("press %2d: nothing heard within %d ms\n", press + 1, gapMs);
            continue;
        }
        const double ms = (double) (onsetTime.load() - pressed) / 1000.0;
        latencies.push_back (ms);
        std::printf ("press %2d: %6.1f ms\n", press + 1, ms);
        std::fflush (stdout);
    }

    jack_client_close (client);
    XCloseDisplay (display);

    if (latencies.empty())
        fail ("no press was heard");
    std::sort (latencies.begin(), latencies.end());
    std::printf ("key to sound: min %.1f ms, median %.1f ms, max %.1f ms (%zu of %d presses heard)\n",
                 latencies.front(), latencies[latencies.size() / 2], latencies.back(), latencies.size(), presses);
    return 0;
}

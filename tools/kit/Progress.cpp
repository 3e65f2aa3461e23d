/*
 * Redraws one line of the terminal for each update and wipes it at the end.
 */
#include "Progress.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace tonkel::kittool
{
// A total of at least 1 keeps update() from dividing by zero.
Progress::Progress (bool enabled, int t) : shown (enabled && ::isatty (STDOUT_FILENO)), total (t > 0 ? t : 1) {}

void Progress::update (int done)
{
    if (! shown)
        return;

    started = true;
    constexpr int width = 21;
    // 5 of 10 fills 10 of 21 places; done must lie within 0 to total.
    const auto filled = done * width / total;
    std::printf ("\r[%s%s] %d/%d notes", std::string ((std::size_t) filled, '#').c_str(),
                 std::string ((std::size_t) (width - filled), '.').c_str(), done, total);
    std::fflush (stdout);
}

void Progress::finish()
{
    if (shown && started)
    {
        std::printf ("\r\033[K");
        std::fflush (stdout);
    }
    started = false;
}
} // namespace tonkel::kittool

// How far a make has come: a bar on a terminal that redraws itself, and
// nothing when standard output goes elsewhere (a log, a pipe, the program).
#pragma once

namespace tonkel::kittool
{
class Progress
{
public:
    /** Shows nothing unless enabled and standard output is a terminal. */
    Progress (bool enabled, int total);

    void update (int done);

    /** Clears the bar's line, so that the report (or an error) starts on a
        clean one; the destructor does it too. */
    void finish();
    ~Progress() { finish(); }

    Progress (const Progress&) = delete;
    Progress& operator= (const Progress&) = delete;

private:
    bool shown;
    int total;
    bool started = false;
};
} // namespace tonkel::kittool

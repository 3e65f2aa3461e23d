// Where the user's own recordings go, and where the installed kit lies.
#pragma once

#include <string>

namespace tonkel::kittool
{
/** ${XDG_DATA_HOME:-~/.local/share}/tonkel/own (an XDG_DATA_HOME that is
    empty or not absolute is ignored, as the XDG rules say). */
std::string ownFolder();

/** Makes the own folder and its parents; throws RuntimeError. */
void makeOwnFolder (const std::string& folder);

/** The installed kit: `given` (--kit) if not empty, else $TONKEL_KIT_DIR if
    set, else the kit of the install this program belongs to (found from the
    program's own file). */
std::string installedKit (const std::string& given);

/** Whether `folder` holds a regular file (a link counts as what it leads
    to) of this sound and note. */
bool holdsNote (const std::string& folder, int sound, int note);
} // namespace tonkel::kittool

# Run at install time, after TonkelStandalone.cmake's install code has set
# TONKEL_DESKTOP_TEMPLATE, TONKEL_DESKTOP_ENTRY (below the prefix), and
# TONKEL_DESKTOP_PROGRAM and TONKEL_DESKTOP_ICON (below the prefix). The
# entry holds absolute paths, which are known only now; a prefix staged in
# DESTDIR is written there but names the final place.
set(prefix "${CMAKE_INSTALL_PREFIX}")

# The program's path as one Exec argument: quoted, with the characters the
# desktop entry format reserves inside quotes escaped, then the backslashes
# doubled once more for the string value the line is.
set(exec "${prefix}/${TONKEL_DESKTOP_PROGRAM}")
string(REPLACE "\\" "\\\\" exec "${exec}")
string(REPLACE "\"" "\\\"" exec "${exec}")
string(REPLACE "`" "\\`" exec "${exec}")
string(REPLACE "$" "\\$" exec "${exec}")
string(REPLACE "\\" "\\\\" exec "${exec}")
set(TONKEL_DESKTOP_EXEC "\"${exec}\"")

set(icon "${prefix}/${TONKEL_DESKTOP_ICON}")
string(REPLACE "\\" "\\\\" icon "${icon}")
set(TONKEL_DESKTOP_ICON "${icon}")

set(entry "$ENV{DESTDIR}${prefix}/${TONKEL_DESKTOP_ENTRY}")
message(STATUS "Installing: ${entry}")
configure_file("${TONKEL_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")

# What only the standalone program has: its own application class, JACK
# audio, and the pieces that put it on a desktop (a link on the PATH, a
# desktop entry, an icon). The program and its kit are installed by the
# format loop in TonkelInstall.cmake.
if(NOT TARGET Tonkel_Standalone)
    return()
endif()

# The framework's standalone window and holder, in an application with a
# keyboard below the editor, that says when no audio device or MIDI input is
# open (and opens an output that appears later) and quits cleanly on SIGTERM;
# its own main() answers --help and --version and checks the display before
# the framework starts.
target_sources(Tonkel_Standalone PRIVATE
    ${PROJECT_SOURCE_DIR}/source/standalone/StandaloneApp.cpp
    ${PROJECT_SOURCE_DIR}/source/standalone/AudioOutput.cpp
    ${PROJECT_SOURCE_DIR}/source/standalone/CommandLine.cpp
    ${PROJECT_SOURCE_DIR}/source/standalone/KitTool.cpp
    ${PROJECT_SOURCE_DIR}/source/standalone/DeviceNotice.cpp
    ${PROJECT_SOURCE_DIR}/source/standalone/TerminationPipe.cpp
    ${PROJECT_SOURCE_DIR}/source/standalone/OnScreenKeyboard.cpp)
# tonkel-kit, from the program's folder, in this build's install layout.
cmake_path(RELATIVE_PATH TONKEL_BIN_DESTINATION BASE_DIRECTORY ${TONKEL_Standalone_DESTINATION} OUTPUT_VARIABLE kit_tool_from_program)
target_compile_definitions(Tonkel_Standalone PRIVATE
    TONKEL_KIT_TOOL_FROM_PROGRAM="${kit_tool_from_program}"
    JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1
    JUCE_USE_CUSTOM_PLUGIN_STANDALONE_ENTRYPOINT=1)

# JACK beside ALSA. The framework loads libjack at run time, so nothing links
# against it. The switch only selects code inside this one file of the
# framework (no header depends on it), so it is set there alone and the
# plug-ins' objects stay as they were.
set_source_files_properties(${JUCE_MODULES_DIR}/juce_audio_devices/juce_audio_devices.cpp
    TARGET_DIRECTORY Tonkel
    PROPERTIES COMPILE_DEFINITIONS JUCE_JACK=1)

# Below the install prefix, in the install layout's folders.
set(TONKEL_STANDALONE_BIN_DESTINATION  ${TONKEL_BIN_DESTINATION})
set(TONKEL_STANDALONE_DATA_DESTINATION ${TONKEL_DATA_DESTINATION})
set(TONKEL_STANDALONE_ICON ${PROJECT_SOURCE_DIR}/resources/tonkel-64.png)

# bin/tonkel -> ../lib/tonkel/tonkel: relative, so the installed tree can be
# moved or staged. The loader resolves the link to find the kit.
set(link_path ${TONKEL_STANDALONE_BIN_DESTINATION}/${TONKEL_STANDALONE_FILE_NAME})

# Where things land below the prefix, for the tests.
set(TONKEL_STANDALONE_INSTALLED_PROGRAM ${TONKEL_Standalone_DESTINATION}/${TONKEL_STANDALONE_FILE_NAME})
set(TONKEL_STANDALONE_INSTALLED_LINK    ${link_path})
set(TONKEL_STANDALONE_INSTALLED_ENTRY   ${TONKEL_STANDALONE_DATA_DESTINATION}/applications/tonkel.desktop)

tonkel_install_link(${link_path} ${TONKEL_STANDALONE_INSTALLED_PROGRAM})

install(FILES ${TONKEL_STANDALONE_ICON}
    DESTINATION ${TONKEL_STANDALONE_DATA_DESTINATION}/icons/hicolor/64x64/apps
    RENAME tonkel.png
    COMPONENT Tonkel)

# The desktop entry names the installed link and icon by absolute path, so
# it is written when the prefix is known: at install time.
install(CODE "
    set(TONKEL_DESKTOP_TEMPLATE \"${PROJECT_SOURCE_DIR}/packaging/standalone/tonkel.desktop.in\")
    set(TONKEL_DESKTOP_ENTRY \"${TONKEL_STANDALONE_INSTALLED_ENTRY}\")
    set(TONKEL_DESKTOP_PROGRAM \"${link_path}\")
    set(TONKEL_DESKTOP_ICON \"${TONKEL_STANDALONE_DATA_DESTINATION}/icons/hicolor/64x64/apps/tonkel.png\")
    include(\"${PROJECT_SOURCE_DIR}/packaging/standalone/WriteDesktopEntry.cmake\")"
    COMPONENT Tonkel)

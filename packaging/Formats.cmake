# The formats Tonkel is built in, named once. The build, the kit copies, the
# install rules, the tests and the render tool all follow this list; what is
# truly particular to one format is keyed by its name below.
set(TONKEL_FORMATS VST3 VST LV2 Standalone)

# The plug-in formats: every format but the standalone program.
set(TONKEL_PLUGIN_FORMATS ${TONKEL_FORMATS})
list(REMOVE_ITEM TONKEL_PLUGIN_FORMATS Standalone)

# Per format: what it installs, and where the library or program lies inside
# what is installed. A bundle is a folder that holds the library; a file is
# the library or program itself. The kit folder "Tonkel" goes beside it.
set(TONKEL_VST3_KIND              bundle)
set(TONKEL_VST3_LIBRARY_DIR       Tonkel.vst3/Contents/x86_64-linux)
set(TONKEL_VST_KIND               file)
set(TONKEL_VST_LIBRARY_DIR        .)
set(TONKEL_LV2_KIND               bundle)
set(TONKEL_LV2_LIBRARY_DIR        Tonkel.lv2)
set(TONKEL_Standalone_KIND        file)
set(TONKEL_Standalone_LIBRARY_DIR .)

# Where everything is installed, relative to the install prefix. "home" puts
# the plug-ins where hosts look in a home folder (the prefix defaults to it);
# "system" is the layout of a prefix such as /usr, as the Debian package has.
set(TONKEL_INSTALL_LAYOUT home CACHE STRING "Install layout: home or system")
set_property(CACHE TONKEL_INSTALL_LAYOUT PROPERTY STRINGS home system)

if(TONKEL_INSTALL_LAYOUT STREQUAL "system")
    set(TONKEL_VST3_DESTINATION       lib/vst3)
    set(TONKEL_VST_DESTINATION        lib/vst)
    set(TONKEL_LV2_DESTINATION        lib/lv2)
    set(TONKEL_Standalone_DESTINATION lib/tonkel)
    set(TONKEL_BIN_DESTINATION        bin)
    set(TONKEL_DATA_DESTINATION       share)
elseif(TONKEL_INSTALL_LAYOUT STREQUAL "home")
    set(TONKEL_VST3_DESTINATION       .vst3)
    set(TONKEL_VST_DESTINATION        .vst)
    set(TONKEL_LV2_DESTINATION        .lv2)
    set(TONKEL_Standalone_DESTINATION .local/lib/tonkel)
    set(TONKEL_BIN_DESTINATION        .local/bin)
    set(TONKEL_DATA_DESTINATION       .local/share)
else()
    message(FATAL_ERROR "TONKEL_INSTALL_LAYOUT is home or system, not ${TONKEL_INSTALL_LAYOUT}")
endif()

# The one installed copy of the default kit; each format's Tonkel folder is a
# relative link to it.
set(TONKEL_KIT_DESTINATION ${TONKEL_DATA_DESTINATION}/tonkel)

# The standalone program's file name. The kit folder "Tonkel" lies beside it,
# and a folder and a file cannot share one name.
set(TONKEL_STANDALONE_FILE_NAME tonkel)

set(TONKEL_PLUGIN_OPTIONS
    PRODUCT_NAME                 "${TONKEL_PRODUCT_NAME}"
    COMPANY_NAME                 "${TONKEL_COMPANY_NAME}"
    COMPANY_EMAIL                "${TONKEL_SUPPORT_EMAIL}"
    COMPANY_WEBSITE              "${TONKEL_WEBSITE}"
    PLUGIN_MANUFACTURER_CODE     "${TONKEL_MANUFACTURER_CODE}"
    PLUGIN_CODE                  "${TONKEL_PLUGIN_CODE}"
    VERSION                      "${TONKEL_VERSION}"
    FORMATS                      ${TONKEL_FORMATS}
    IS_SYNTH                     TRUE
    NEEDS_MIDI_INPUT             TRUE
    NEEDS_MIDI_OUTPUT            FALSE
    IS_MIDI_EFFECT               FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS  FALSE
    VST3_CATEGORIES              Instrument Synth
    VST2_CATEGORY                kPlugCategSynth
    LV2URI                       "${TONKEL_LV2_URI}"
    COPY_PLUGIN_AFTER_BUILD      FALSE)

# Compile-time switches of the framework, the same for every format.
set(TONKEL_JUCE_DEFINITIONS
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0)

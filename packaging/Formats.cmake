# The formats Tonkel is built in, named once. The build, the kit copies, the
# install rules, the tests and the render tool all follow this list; what is
# truly particular to one format is keyed by its name below.
set(TONKEL_FORMATS VST3 VST LV2 Standalone)

# The plug-in formats: every format but the standalone program.
set(TONKEL_PLUGIN_FORMATS ${TONKEL_FORMATS})
list(REMOVE_ITEM TONKEL_PLUGIN_FORMATS Standalone)

# Per format, what it installs below its folder (its module), in one of two
# kinds: a bundle is a folder that holds the library; a file is the library or
# program itself. The kit folder "Tonkel" goes beside the library or program.
# NAME and OPTION are what people and the render tool's --format call it.
set(TONKEL_VST3_NAME                VST3)
set(TONKEL_VST3_OPTION              vst3)
set(TONKEL_VST3_KIND                bundle)
set(TONKEL_VST3_MODULE_NAME         Tonkel.vst3)
set(TONKEL_VST3_BUNDLE_LIBRARY_DIR  Contents/x86_64-linux)
set(TONKEL_VST_NAME                 VST2)
set(TONKEL_VST_OPTION               vst2)
set(TONKEL_VST_KIND                 file)
set(TONKEL_VST_MODULE_NAME          Tonkel.so)
set(TONKEL_LV2_NAME                 LV2)
set(TONKEL_LV2_OPTION               lv2)
set(TONKEL_LV2_KIND                 bundle)
set(TONKEL_LV2_MODULE_NAME          Tonkel.lv2)
set(TONKEL_LV2_BUNDLE_LIBRARY_DIR   .)
set(TONKEL_Standalone_NAME          program)
set(TONKEL_Standalone_OPTION        "")
set(TONKEL_Standalone_KIND          file)
# The kit folder "Tonkel" lies beside the program, and a folder and a file
# cannot share one name.
set(TONKEL_Standalone_MODULE_NAME   tonkel)
set(TONKEL_STANDALONE_FILE_NAME     ${TONKEL_Standalone_MODULE_NAME})

# Derived: the library's (or program's) file name, and its folder relative to
# the format's install folder.
foreach(format ${TONKEL_FORMATS})
    if(TONKEL_${format}_KIND STREQUAL "bundle")
        # A bundle's library is named after the bundle: Tonkel.vst3/.../Tonkel.so.
        get_filename_component(stem ${TONKEL_${format}_MODULE_NAME} NAME_WLE)
        set(TONKEL_${format}_LIBRARY_NAME ${stem}.so)
        cmake_path(APPEND TONKEL_${format}_MODULE_NAME ${TONKEL_${format}_BUNDLE_LIBRARY_DIR}
                   OUTPUT_VARIABLE TONKEL_${format}_LIBRARY_DIR)
        cmake_path(NORMAL_PATH TONKEL_${format}_LIBRARY_DIR)
        string(REGEX REPLACE "/$" "" TONKEL_${format}_LIBRARY_DIR "${TONKEL_${format}_LIBRARY_DIR}")
    elseif(TONKEL_${format}_KIND STREQUAL "file")
        set(TONKEL_${format}_LIBRARY_NAME ${TONKEL_${format}_MODULE_NAME})
        set(TONKEL_${format}_LIBRARY_DIR .)
    else()
        message(FATAL_ERROR "The ${format} format's kind is bundle or file, not ${TONKEL_${format}_KIND}")
    endif()
endforeach()

# Where everything is installed, relative to the install prefix, in each
# layout. "home" puts the plug-ins where hosts look in a home folder (the
# prefix defaults to it); "system" is the layout of a prefix such as /usr, as
# the Debian package has. BIN and DATA are the folders for programs and data.
set(TONKEL_LAYOUTS home system)
set(TONKEL_INSTALL_PLACES ${TONKEL_FORMATS} BIN DATA)

set(TONKEL_home_VST3_DESTINATION         .vst3)
set(TONKEL_home_VST_DESTINATION          .vst)
set(TONKEL_home_LV2_DESTINATION          .lv2)
set(TONKEL_home_Standalone_DESTINATION   .local/lib/tonkel)
set(TONKEL_home_BIN_DESTINATION          .local/bin)
set(TONKEL_home_DATA_DESTINATION         .local/share)

set(TONKEL_system_VST3_DESTINATION       lib/vst3)
set(TONKEL_system_VST_DESTINATION        lib/vst)
set(TONKEL_system_LV2_DESTINATION        lib/lv2)
set(TONKEL_system_Standalone_DESTINATION lib/tonkel)
set(TONKEL_system_BIN_DESTINATION        bin)
set(TONKEL_system_DATA_DESTINATION       share)

# The prefixes at which hosts look for plug-ins in the system layout, in the
# order they search them.
set(TONKEL_SYSTEM_PREFIXES /usr /usr/local)

# The one installed copy of the default kit, in each layout; each format's
# Tonkel folder is a relative link to it. The manual pages go where man looks
# for those of the programs in BIN: man-db searches share/man beside each
# folder of the PATH, so ~/.local/share/man serves ~/.local/bin.
foreach(layout ${TONKEL_LAYOUTS})
    set(TONKEL_${layout}_KIT_DESTINATION ${TONKEL_${layout}_DATA_DESTINATION}/tonkel)
    set(TONKEL_${layout}_MAN_DESTINATION ${TONKEL_${layout}_DATA_DESTINATION}/man/man1)
endforeach()

set(TONKEL_INSTALL_LAYOUT home CACHE STRING "Install layout: home or system")
set_property(CACHE TONKEL_INSTALL_LAYOUT PROPERTY STRINGS ${TONKEL_LAYOUTS})
if(NOT TONKEL_INSTALL_LAYOUT IN_LIST TONKEL_LAYOUTS)
    message(FATAL_ERROR "TONKEL_INSTALL_LAYOUT is home or system, not ${TONKEL_INSTALL_LAYOUT}")
endif()

# This build's layout: TONKEL_<place>_DESTINATION, as the install rules use them.
foreach(place ${TONKEL_INSTALL_PLACES} KIT MAN)
    set(TONKEL_${place}_DESTINATION ${TONKEL_${TONKEL_INSTALL_LAYOUT}_${place}_DESTINATION})
endforeach()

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
    # The engine reads notes alone: no parameters standing for MIDI
    # controllers (the VST3 wrapper would add 2,048 of them for hosts to list).
    JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0)

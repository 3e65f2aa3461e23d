# Format settings handed to juce_add_plugin for both module builds.
# Sourced from the top-level CMakeLists after Identity.cmake.

set(TONKEL_FORMATS VST3 VST)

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
    COPY_PLUGIN_AFTER_BUILD      FALSE)

# Compile-time switches of the framework, the same for both modules.
set(TONKEL_JUCE_DEFINITIONS
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0)

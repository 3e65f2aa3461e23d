# Warnings: the framework's own source files compile with their warnings off
# (they are not ours to mend, and about two hundred of them would hide ours);
# the project's code keeps the framework's recommended warnings and reads the
# framework's headers as system headers, so what it reports is about the
# project's own code. TONKEL_WERROR (set by CI) makes those warnings errors.
option(TONKEL_WERROR "Treat warnings in the project's own code as errors" OFF)

include_directories(SYSTEM ${JUCE_MODULES_DIR})

if(TONKEL_WERROR)
    add_compile_options(-Werror)
endif()

# Called once every target is defined: the framework's sources are compiled
# as part of the project's targets, in these folders.
function(tonkel_quiet_framework_sources)
    file(GLOB_RECURSE framework_sources ${JUCE_MODULES_DIR}/*.cpp ${JUCE_MODULES_DIR}/*.c)
    set_source_files_properties(${framework_sources}
        DIRECTORY ${ARGN}
        PROPERTIES COMPILE_OPTIONS -w)
endfunction()

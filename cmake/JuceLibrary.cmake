# Helpers for linking framework code into the project's targets.

# Makes a consumer see the headers and definitions of a static library that
# compiled framework modules privately, without compiling the modules again.
function(tonkel_use_juce_library consumer library)
    target_include_directories(${consumer} PRIVATE
        $<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${consumer} PRIVATE
        $<TARGET_PROPERTY:${library},COMPILE_DEFINITIONS>)
    target_compile_options(${consumer} PRIVATE
        $<TARGET_PROPERTY:${library},COMPILE_OPTIONS>)
    target_link_libraries(${consumer} PRIVATE ${library})
endfunction()

# The framework's module sources, compiled by the given directories'
# targets, each stay a unit of their own in a unity build: each begins with
# its module's own configuration.
function(tonkel_keep_framework_sources_apart)
    file(GLOB_RECURSE framework_sources ${JUCE_MODULES_DIR}/*.cpp ${JUCE_MODULES_DIR}/*.c)
    set_source_files_properties(${framework_sources}
        DIRECTORY ${ARGN}
        PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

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

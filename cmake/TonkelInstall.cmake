# Installs every format (packaging/Formats.cmake) into its folder below the
# prefix, each with the default sample kit in a Tonkel/ folder beside its
# library or program file (see TonkelKit.cmake). The prefix defaults to the
# user's home folder:  cmake --install build --prefix /some/folder
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(CMAKE_INSTALL_PREFIX "$ENV{HOME}" CACHE PATH "Install prefix" FORCE)
endif()

foreach(format ${TONKEL_FORMATS})
    set(destination ${TONKEL_${format}_DESTINATION})

    if(TONKEL_${format}_KIND STREQUAL "bundle")
        # The built bundle already holds its copy of the kit.
        install(DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:Tonkel_${format},JUCE_PLUGIN_ARTEFACT_FILE>>"
                DESTINATION ${destination}
                USE_SOURCE_PERMISSIONS
                COMPONENT Tonkel)
    else()
        install(TARGETS Tonkel_${format}
                LIBRARY DESTINATION ${destination}
                RUNTIME DESTINATION ${destination}
                COMPONENT Tonkel)
        install(DIRECTORY ${TONKEL_KIT_DIR}
                DESTINATION ${destination}
                COMPONENT Tonkel)
    endif()
endforeach()

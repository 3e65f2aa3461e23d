# Installs every format (packaging/Formats.cmake) into its folder below the
# prefix, the default kit once (TONKEL_KIT_DESTINATION), and in each format a
# Tonkel/ folder beside its library or program that is a relative link to
# that one kit. The prefix defaults to the user's home folder in the home
# layout:  cmake --install build --prefix /some/folder
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT AND TONKEL_INSTALL_LAYOUT STREQUAL "home")
    set(CMAKE_INSTALL_PREFIX "$ENV{HOME}" CACHE PATH "Install prefix" FORCE)
endif()

# Installs a symbolic link at <prefix>/<link> to <prefix>/<target>, written
# relative to the link's folder so that the tree can be staged or moved. A
# real folder that a user put in the link's place is kept, not replaced.
function(tonkel_install_link link target)
    get_filename_component(link_dir ${link} DIRECTORY)
    cmake_path(RELATIVE_PATH target BASE_DIRECTORY ${link_dir} OUTPUT_VARIABLE relative)
    install(CODE "
        set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${link}\")
        if(IS_DIRECTORY \"\${link}\" AND NOT IS_SYMLINK \"\${link}\")
            message(STATUS \"Keeping \${link}: a folder of its own, not replaced by a link\")
        else()
            message(STATUS \"Installing: \${link} -> ${relative}\")
            file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${link_dir}\")
            file(REMOVE \"\${link}\")
            file(CREATE_LINK \"${relative}\" \"\${link}\" SYMBOLIC)
            list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${link}\")
        endif()"
        COMPONENT Tonkel)
endfunction()

foreach(format ${TONKEL_FORMATS})
    set(destination ${TONKEL_${format}_DESTINATION})

    cmake_path(APPEND destination ${TONKEL_${format}_LIBRARY_DIR} OUTPUT_VARIABLE library_dir)
    cmake_path(NORMAL_PATH library_dir)
    string(REGEX REPLACE "/$" "" library_dir "${library_dir}")

    # A bundle's other files (its description), without the build's own kit
    # link; the library itself as a target, so that packaging strips it.
    if(TONKEL_${format}_KIND STREQUAL "bundle")
        install(DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:Tonkel_${format},JUCE_PLUGIN_ARTEFACT_FILE>>"
                DESTINATION ${destination}
                USE_SOURCE_PERMISSIONS
                COMPONENT Tonkel
                PATTERN Tonkel EXCLUDE
                PATTERN "*.so" EXCLUDE)
    endif()
    install(TARGETS Tonkel_${format}
            LIBRARY DESTINATION ${library_dir} COMPONENT Tonkel
            RUNTIME DESTINATION ${library_dir} COMPONENT Tonkel)

    tonkel_install_link(${library_dir}/Tonkel ${TONKEL_KIT_DESTINATION})
endforeach()

# The Debian package puts the kit, the same on every architecture, into a
# package of its own; a home install takes it with everything else.
if(TONKEL_INSTALL_LAYOUT STREQUAL "system")
    set(TONKEL_KIT_COMPONENT TonkelData)
else()
    set(TONKEL_KIT_COMPONENT Tonkel)
endif()

install(DIRECTORY ${TONKEL_KIT_DIR}/
        DESTINATION ${TONKEL_KIT_DESTINATION}
        COMPONENT ${TONKEL_KIT_COMPONENT})

# The manual pages of the program and the render tool. The Debian package
# installs them compressed (TonkelPackage.cmake); a home install as they are.
file(GLOB TONKEL_MANUAL_PAGES ${PROJECT_SOURCE_DIR}/packaging/deb/*.1)
if(NOT TONKEL_INSTALL_LAYOUT STREQUAL "system")
    install(FILES ${TONKEL_MANUAL_PAGES} DESTINATION ${TONKEL_MAN_DESTINATION} COMPONENT Tonkel)
endif()

# The Debian packages, made by CPack from the install rules of a build in the
# system layout (scripts/build-package.sh):
#   cmake -S . -B build-deb -DTONKEL_INSTALL_LAYOUT=system -DCMAKE_INSTALL_PREFIX=/usr
#   cmake --build build-deb && (cd build-deb && cpack -G DEB)
# Two packages: tonkel (amd64: the plug-ins, the program, the render tool, the
# documents) and tonkel-data (all: the sample kit, the same on every
# architecture), which tonkel depends on at its own version. The packages'
# documents (copyright, changelog, guide, manual pages) belong to the system
# layout only.
if(NOT TONKEL_INSTALL_LAYOUT STREQUAL "system")
    return()
endif()

set(packaging ${PROJECT_SOURCE_DIR}/packaging/deb)
set(generated ${CMAKE_BINARY_DIR}/deb)

# Debian wants the changelog, the guide and the manual pages compressed,
# reproducibly.
function(tonkel_gzip source output)
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
        COMMAND gzip -9n -c ${source} > ${output}
        DEPENDS ${source}
        VERBATIM)
endfunction()

set(compressed ${generated}/changelog.gz ${generated}/README.gz)
tonkel_gzip(${packaging}/changelog ${generated}/changelog.gz)
tonkel_gzip(${packaging}/README ${generated}/README.gz)
foreach(page ${TONKEL_MANUAL_PAGES})
    get_filename_component(name ${page} NAME)
    tonkel_gzip(${page} ${generated}/${name}.gz)
    install(FILES ${generated}/${name}.gz DESTINATION ${TONKEL_MAN_DESTINATION} COMPONENT Tonkel)
    list(APPEND compressed ${generated}/${name}.gz)
endforeach()
add_custom_target(tonkel_package_documents ALL DEPENDS ${compressed})

# Each package has its own copyright file, of what it holds, and changelog;
# the guide is tonkel's. tonkel-data's copyright is tonkel's header and
# licence around the kit's own paragraph (packaging/deb/tonkel-data.copyright).
file(READ ${packaging}/copyright tonkel_copyright)
file(READ ${packaging}/tonkel-data.copyright data_files)
string(REGEX MATCH "^[^\n]+(\n[^\n]+)*\n" copyright_header "${tonkel_copyright}")
string(REGEX MATCH "\nLicense: GPL-3\n( [^\n]*\n)+" gpl_licence "${tonkel_copyright}")
if(NOT copyright_header OR NOT gpl_licence)
    message(FATAL_ERROR "${packaging}/copyright lacks its header or its GPL-3 licence paragraph")
endif()
file(WRITE ${generated}/tonkel-data-copyright "${copyright_header}\n${data_files}${gpl_licence}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${packaging}/copyright ${packaging}/tonkel-data.copyright)

install(FILES ${packaging}/copyright ${generated}/changelog.gz ${generated}/README.gz
        DESTINATION ${TONKEL_DATA_DESTINATION}/doc/tonkel COMPONENT Tonkel)
install(FILES ${generated}/tonkel-data-copyright
        DESTINATION ${TONKEL_DATA_DESTINATION}/doc/tonkel-data RENAME copyright COMPONENT TonkelData)
install(FILES ${generated}/changelog.gz
        DESTINATION ${TONKEL_DATA_DESTINATION}/doc/tonkel-data COMPONENT TonkelData)

# The binaries whose libraries tonkel depends on, read by dpkg-shlibdeps when
# CPack runs (see TonkelCPackProject.cmake). CPack's own call of it would
# also add ldconfig calls for the plug-ins below /usr/lib, which are no
# libraries of the dynamic linker's.
set(binaries "")
foreach(format ${TONKEL_FORMATS})
    list(APPEND binaries "$<TARGET_FILE:Tonkel_${format}>")
endforeach()
list(APPEND binaries "$<TARGET_FILE:tonkel-render>")
if(TARGET tonkel-kit)
    list(APPEND binaries "$<TARGET_FILE:tonkel-kit>")
endif()
file(GENERATE OUTPUT ${generated}/packaged-binaries.txt CONTENT "$<JOIN:${binaries},\n>\n")

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Tonkel TonkelData)
set(CPACK_PACKAGE_NAME tonkel)
set(CPACK_PACKAGE_VERSION ${TONKEL_VERSION})
set(CPACK_PACKAGE_VENDOR ${TONKEL_COMPANY_NAME})
set(CPACK_PACKAGE_CONTACT "${TONKEL_COMPANY_NAME} <${TONKEL_SUPPORT_EMAIL}>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TONKEL_WEBSITE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_TONKEL_PACKAGE_NAME tonkel)
set(CPACK_DEBIAN_TONKEL_PACKAGE_SUGGESTS "jackd2 | pipewire-jack")

# What dpkg-shlibdeps cannot see in the binaries. The framework opens its X11
# libraries at run time (dlopen): without libX11 and libXext no window opens
# (the editors, the program); libXcursor (the pointer's shapes), libXinerama
# (several screens), libXrandr (the display's scale) and libXss (the screen
# saver kept away) add to it. The package check finds every library the
# binaries name but do not link, and checks that it is declared here.
# fontconfig-config brings /etc/fonts/fonts.conf, where the framework looks
# up the folders of fonts, and with it a font: without it no text is drawn.
set(TONKEL_PACKAGE_RUNTIME_DEPENDS "fontconfig-config, libx11-6, libxext6")
set(CPACK_DEBIAN_TONKEL_PACKAGE_RECOMMENDS "libxcursor1, libxinerama1, libxrandr2, libxss1")
set(CPACK_DEBIAN_TONKEL_DESCRIPTION
"sample-playback instrument: fifteen toy sounds under a MIDI keyboard
Tonkel plays MIDI notes 59 to 79 with one of fifteen sounds, chosen from its
small pixel-art editor, host automation or programs. This package holds it as
an LV2, a VST3 and a VST2 plug-in, as a standalone program for ALSA or JACK,
tonkel-render, which renders a MIDI file through a plug-in to a WAV file, and
tonkel-kit, which makes a sound from a recording of the user's own.
All of them share one copy of the default sample kit (tonkel-data).")

set(CPACK_DEBIAN_TONKELDATA_PACKAGE_NAME tonkel-data)
set(CPACK_DEBIAN_TONKELDATA_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_TONKELDATA_PACKAGE_MULTIARCH foreign)
set(CPACK_DEBIAN_TONKELDATA_DESCRIPTION
"sample-playback instrument: fifteen toy sounds under a MIDI keyboard (samples)
The default sample kit of the Tonkel instrument: one WAV file for each of its
fifteen sounds and each of the notes 59 to 79, shared by every format of the
instrument in the tonkel package.")

set(TONKEL_PACKAGED_BINARIES ${generated}/packaged-binaries.txt)
configure_file(${CMAKE_CURRENT_LIST_DIR}/TonkelCPackProject.cmake.in
               ${generated}/TonkelCPackProject.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${generated}/TonkelCPackProject.cmake)
include(CPack)

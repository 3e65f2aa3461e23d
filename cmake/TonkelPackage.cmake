# The Debian package, made by CPack from the install rules of a build in the
# system layout (scripts/build-package.sh):
#   cmake -S . -B build-deb -DTONKEL_INSTALL_LAYOUT=system -DCMAKE_INSTALL_PREFIX=/usr
#   cmake --build build-deb --target tonkel_kit tonkel-render && (cd build-deb && cpack -G DEB)
# The package's documents (copyright, changelog, manual pages) belong to the
# system layout only.
if(NOT TONKEL_INSTALL_LAYOUT STREQUAL "system")
    return()
endif()

set(doc_dir ${TONKEL_DATA_DESTINATION}/doc/tonkel)
set(packaging ${PROJECT_SOURCE_DIR}/packaging/deb)
set(generated ${CMAKE_BINARY_DIR}/deb)

# Debian wants the changelog and the manual pages compressed, reproducibly.
set(compressed "")
foreach(source changelog)
    add_custom_command(OUTPUT ${generated}/${source}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
        COMMAND gzip -9n -c ${packaging}/${source} > ${generated}/${source}.gz
        DEPENDS ${packaging}/${source}
        VERBATIM)
    list(APPEND compressed ${generated}/${source}.gz)
endforeach()
file(GLOB manual_pages ${packaging}/*.1)
foreach(page ${manual_pages})
    get_filename_component(name ${page} NAME)
    add_custom_command(OUTPUT ${generated}/${name}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
        COMMAND gzip -9n -c ${page} > ${generated}/${name}.gz
        DEPENDS ${page}
        VERBATIM)
    install(FILES ${generated}/${name}.gz DESTINATION ${TONKEL_DATA_DESTINATION}/man/man1 COMPONENT Tonkel)
    list(APPEND compressed ${generated}/${name}.gz)
endforeach()
add_custom_target(tonkel_package_documents ALL DEPENDS ${compressed})

install(FILES ${packaging}/copyright ${generated}/changelog.gz DESTINATION ${doc_dir} COMPONENT Tonkel)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tonkel)
set(CPACK_PACKAGE_VERSION ${TONKEL_VERSION})
set(CPACK_PACKAGE_VENDOR ${TONKEL_COMPANY_NAME})
set(CPACK_PACKAGE_CONTACT "${TONKEL_COMPANY_NAME} <${TONKEL_SUPPORT_EMAIL}>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sample-playback instrument: fifteen toy sounds under a MIDI keyboard")
set(CPACK_PACKAGE_DESCRIPTION
"Tonkel plays MIDI notes 59 to 79 with one of fifteen sounds, chosen from its
small pixel-art editor, host automation or programs. This package holds it as
an LV2, a VST3 and a VST2 plug-in, as a standalone program for ALSA or JACK,
and tonkel-render, which renders a MIDI file through a plug-in to a WAV file.
All of them share one copy of the default sample kit.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TONKEL_WEBSITE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)

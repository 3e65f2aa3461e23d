# Installs the VST3 bundle into <prefix>/.vst3 and the VST2 module into
# <prefix>/.vst, each with the default sample kit in a Tonkel/ folder beside
# the library file (see TonkelKit.cmake). The prefix defaults to the user's
# home folder:  cmake --install build --prefix /some/folder
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(CMAKE_INSTALL_PREFIX "$ENV{HOME}" CACHE PATH "Install prefix" FORCE)
endif()

# Hosts look for "Tonkel.so", not "libTonkel.so".
set_target_properties(Tonkel_VST PROPERTIES PREFIX "")

set(TONKEL_ARTEFACTS ${CMAKE_BINARY_DIR}/Tonkel_artefacts/${CMAKE_BUILD_TYPE})

install(DIRECTORY ${TONKEL_ARTEFACTS}/VST3/Tonkel.vst3
        DESTINATION .vst3
        USE_SOURCE_PERMISSIONS
        COMPONENT Tonkel)
install(TARGETS Tonkel_VST
        LIBRARY DESTINATION .vst
        COMPONENT Tonkel)

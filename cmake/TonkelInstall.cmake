# Installs the VST3 bundle into <prefix>/.vst3 and the VST2 module into
# <prefix>/.vst, each with the default sample kit in a Tonkel/ folder beside
# the library file. The prefix defaults to the user's home folder:
#   cmake --install build --prefix /some/folder
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(CMAKE_INSTALL_PREFIX "$ENV{HOME}" CACHE PATH "Install prefix" FORCE)
endif()

get_target_property(tonkel_vst3_dir Tonkel_VST3 LIBRARY_OUTPUT_DIRECTORY)
install(DIRECTORY "${tonkel_vst3_dir}/Tonkel.vst3"
        DESTINATION .vst3
        USE_SOURCE_PERMISSIONS
        COMPONENT Tonkel)
install(TARGETS Tonkel_VST
        LIBRARY DESTINATION .vst
        COMPONENT Tonkel)

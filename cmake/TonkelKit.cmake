# The default sample kit: generated once by tonkel-kitgen into build/kit/Tonkel,
# then copied beside each built module (so the tests and the render tool find
# it) and installed beside each installed module.
set(TONKEL_KIT_DIR ${CMAKE_BINARY_DIR}/kit/Tonkel)
set(kit_stamp ${CMAKE_BINARY_DIR}/kit/generated.stamp)

add_custom_command(OUTPUT ${kit_stamp}
    COMMAND tonkel-kitgen --stamp ${kit_stamp} ${TONKEL_KIT_DIR}
    DEPENDS tonkel-kitgen
    COMMENT "Generating the default sample kit")

# Beside each library file: in the bundle's Contents/x86_64-linux for VST3.
set(vst3_kit $<TARGET_FILE_DIR:Tonkel_VST3>/Tonkel)
set(vst2_kit $<TARGET_FILE_DIR:Tonkel_VST>/Tonkel)
set(copy_stamp ${CMAKE_BINARY_DIR}/kit/copied.stamp)

add_custom_command(OUTPUT ${copy_stamp}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${TONKEL_KIT_DIR} ${vst3_kit}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${TONKEL_KIT_DIR} ${vst2_kit}
    COMMAND ${CMAKE_COMMAND} -E touch ${copy_stamp}
    DEPENDS ${kit_stamp}
    COMMENT "Copying the default sample kit beside the built modules")

add_custom_target(tonkel_kit ALL DEPENDS ${copy_stamp})
add_dependencies(tonkel_kit Tonkel_VST3 Tonkel_VST)

# The bundle (installed by TonkelInstall) already holds its copy.
install(DIRECTORY ${TONKEL_KIT_DIR}
        DESTINATION .vst
        COMPONENT Tonkel)

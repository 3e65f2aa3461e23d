# The default sample kit: generated once by tonkel-kitgen into build/kit/Tonkel.
# Beside each built format's library or program, a Tonkel link to it lets the
# tests and the render tool play the built modules as they are.
set(TONKEL_KIT_DIR ${CMAKE_BINARY_DIR}/kit/Tonkel)
set(kit_stamp ${CMAKE_BINARY_DIR}/kit/generated.stamp)

add_custom_command(OUTPUT ${kit_stamp}
    COMMAND tonkel-kitgen --stamp ${kit_stamp} ${TONKEL_KIT_DIR}
    DEPENDS tonkel-kitgen
    COMMENT "Generating the default sample kit")

# Beside each library file: in the bundle's Contents/x86_64-linux for VST3,
# in the bundle itself for LV2.
set(link_stamp ${CMAKE_BINARY_DIR}/kit/linked.stamp)
set(link_commands "")
foreach(format ${TONKEL_FORMATS})
    list(APPEND link_commands
        COMMAND ${CMAKE_COMMAND} -E rm -rf $<TARGET_FILE_DIR:Tonkel_${format}>/Tonkel
        COMMAND ${CMAKE_COMMAND} -E create_symlink ${TONKEL_KIT_DIR} $<TARGET_FILE_DIR:Tonkel_${format}>/Tonkel)
endforeach()

add_custom_command(OUTPUT ${link_stamp}
    ${link_commands}
    COMMAND ${CMAKE_COMMAND} -E touch ${link_stamp}
    DEPENDS ${kit_stamp}
    COMMENT "Linking the default sample kit beside the built formats")

add_custom_target(tonkel_kit ALL DEPENDS ${link_stamp})
foreach(format ${TONKEL_FORMATS})
    add_dependencies(tonkel_kit Tonkel_${format})
endforeach()

# The default sample kit: generated once by tonkel-kitgen into build/kit/Tonkel,
# then copied beside each built format's library or program (so the tests and
# the render tool find it) and installed beside each installed one.
set(TONKEL_KIT_DIR ${CMAKE_BINARY_DIR}/kit/Tonkel)
set(kit_stamp ${CMAKE_BINARY_DIR}/kit/generated.stamp)

add_custom_command(OUTPUT ${kit_stamp}
    COMMAND tonkel-kitgen --stamp ${kit_stamp} ${TONKEL_KIT_DIR}
    DEPENDS tonkel-kitgen
    COMMENT "Generating the default sample kit")

# Beside each library file: in the bundle's Contents/x86_64-linux for VST3,
# in the bundle itself for LV2.
set(copy_stamp ${CMAKE_BINARY_DIR}/kit/copied.stamp)
set(copy_commands "")
foreach(format ${TONKEL_FORMATS})
    list(APPEND copy_commands
        COMMAND ${CMAKE_COMMAND} -E copy_directory ${TONKEL_KIT_DIR} $<TARGET_FILE_DIR:Tonkel_${format}>/Tonkel)
endforeach()

add_custom_command(OUTPUT ${copy_stamp}
    ${copy_commands}
    COMMAND ${CMAKE_COMMAND} -E touch ${copy_stamp}
    DEPENDS ${kit_stamp}
    COMMENT "Copying the default sample kit beside the built formats")

add_custom_target(tonkel_kit ALL DEPENDS ${copy_stamp})
foreach(format ${TONKEL_FORMATS})
    add_dependencies(tonkel_kit Tonkel_${format})
endforeach()

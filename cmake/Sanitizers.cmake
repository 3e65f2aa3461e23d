# Sanitizer builds, in a build folder of their own:
#   cmake -S . -B build-asan -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
#         -DTONKEL_SANITIZE=address,undefined -DTONKEL_FUZZ=ON
#   cmake -S . -B build-tsan -DTONKEL_SANITIZE=thread
# TONKEL_FUZZ (clang only) also instruments everything for libFuzzer and adds
# the fuzz targets.
set(TONKEL_SANITIZE "" CACHE STRING "Sanitizers to build with, e.g. address,undefined or thread")
option(TONKEL_FUZZ "Build the libFuzzer targets (clang)" OFF)

if(TONKEL_SANITIZE)
    add_compile_options(-fsanitize=${TONKEL_SANITIZE} -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=${TONKEL_SANITIZE})
    if(TONKEL_SANITIZE MATCHES "undefined")
        add_compile_options(-fno-sanitize-recover=undefined)
    endif()
endif()

if(TONKEL_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "TONKEL_FUZZ needs clang")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# UndefinedBehaviorSanitizer's function-type check flags calls through
# callbacks that caller and callee declare with different names for the same
# machine type: the VST2 host callback and dispatcher ("long long" for a
# pointer-sized integer in the framework's hosting, "long" in the plug-in's
# interface headers) and the LV2 libraries' C callbacks that take typed
# handles as void*. Targets that hold such calls leave out that one check;
# everything else in "undefined" stays checked.
function(tonkel_without_function_type_check target)
    if(TONKEL_SANITIZE MATCHES "undefined" AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        target_compile_options(${target} PRIVATE -fno-sanitize=function)
    endif()
endfunction()

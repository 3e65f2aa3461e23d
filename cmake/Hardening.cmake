# Debian's hardening flags, as dpkg-buildflags gives them (stack protector,
# _FORTIFY_SOURCE, format checks, read-only relocations bound at load time),
# for every binary of an ordinary build: the tested binaries are the packaged
# ones, and the package build reuses the compiler cache of the normal build.
# Debugging and optimisation flags stay the build type's. Sanitizer builds
# go without them.
option(TONKEL_HARDENING "Build with the distribution's hardening flags (dpkg-buildflags)" ON)

if(NOT TONKEL_HARDENING OR TONKEL_SANITIZE OR TONKEL_FUZZ)
    return()
endif()

find_program(TONKEL_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT TONKEL_DPKG_BUILDFLAGS)
    message(STATUS "dpkg-buildflags not found: building without hardening flags (install dpkg-dev)")
    return()
endif()

# hardening=+all adds immediate binding (-z now) to the defaults. The file
# prefix map is left out: it names the checkout's folder, and would keep the
# compiler cache from being shared between checkouts.
function(tonkel_dpkg_buildflags variable output)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${TONKEL_DPKG_BUILDFLAGS} --get ${variable}
        OUTPUT_VARIABLE flags
        OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(g|O.*|ffile-prefix-map=.*|fdebug-prefix-map=.*)$")
    set(${output} ${flags} PARENT_SCOPE)
endfunction()

tonkel_dpkg_buildflags(CPPFLAGS hardening_cpp)
tonkel_dpkg_buildflags(CXXFLAGS hardening_cxx)
tonkel_dpkg_buildflags(LDFLAGS hardening_ld)

add_compile_options(${hardening_cpp} ${hardening_cxx})
add_link_options(${hardening_ld})
list(JOIN hardening_cpp " " shown_cpp)
list(JOIN hardening_cxx " " shown_cxx)
list(JOIN hardening_ld " " shown_ld)
message(STATUS "Hardening flags: ${shown_cpp} ${shown_cxx} ${shown_ld}")

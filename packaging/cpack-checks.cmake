# Read by cpack before it makes a package. The package's Depends come from
# dpkg-shlibdeps alone: without it cpack would still make a .deb, one that
# names no library the programs need.
if(CPACK_GENERATOR STREQUAL "DEB")
    # Only a program that may be run counts as found.
    cmake_policy(PUSH)
    cmake_policy(SET CMP0109 NEW)
    find_program(dpkgshlibdeps dpkg-shlibdeps)
    cmake_policy(POP)
    if(NOT dpkgshlibdeps)
        message(FATAL_ERROR "dpkg-shlibdeps not found: the package's dependencies come from it "
            "(Debian: apt-get install dpkg-dev)")
    endif()
endif()

# The Debian package: `cpack -G DEB` in the build directory makes
# chainwork_<version>-1_<architecture>.deb with the nine programs, their
# manual pages, the copyright file, the Debian changelog and NEWS as the
# upstream changelog. Include it after the install rules of the whole tree.

include(GNUInstallDirs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Nobody takes mail for chainwork: the domain .invalid is reserved never to
# exist (RFC 6761), so the field that must hold an address says so.
set(CPACK_PACKAGE_CONTACT "The chainwork authors <nobody@chainwork.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "small console programs over linked chains, with a name list editor")
set(CPACK_PACKAGE_DESCRIPTION
    "Nine small, independent console programs that talk through standard
input and output: tobrel, an editor for a list of names kept in
storage.dat; zorbel, chainthree and chainfive, which build chains of heap
records and announce every step; and peltrin, vasket, miraxo, charstep and
heapfour, which print an Easter date table, a multiplication table, the
bits of a float, a 16-bit walk over a text and what fresh heap blocks
hold.")

set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
# <name>_<version>-<release>_<architecture>.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# dpkg-shlibdeps (package dpkg-dev) finds the libraries the programs link;
# the checks cpack reads first stop a package build that lacks it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack-checks.cmake)
set(CPACK_STRIP_FILES ON)

# A stripped program keeps no .comment section either, as in Debian's own
# packages: it holds only the version strings of the compilers that built
# the program and the C runtime's start files, which -fno-ident alone cannot
# drop. Runs after the programs are installed, on `cmake --install --strip`
# and in the package.
set(programs tobrel zorbel chainthree chainfive peltrin vasket miraxo charstep heapfour)
foreach(program IN LISTS programs)
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${program}>\"
                COMMAND_ERROR_IS_FATAL ANY)
        endif()")
endforeach()

# The copyright file, the Debian changelog and NEWS as the upstream
# changelog, in the package's documentation folder where Debian keeps them,
# and lintian's overrides. They belong to the package only: component deb
# is left out of a plain `cmake --install`, and the package takes it up
# beside the rest.
set(changelog ${CMAKE_CURRENT_LIST_DIR}/changelog)
file(STRINGS ${changelog} latest LIMIT_COUNT 1)
set(packageversion ${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
if(NOT latest MATCHES "^${CPACK_PACKAGE_NAME} \\(${packageversion}\\) ")
    message(FATAL_ERROR "packaging/changelog: the latest entry is not for "
        "${CPACK_PACKAGE_NAME} ${packageversion}; add one for it")
endif()
set(changeloggz ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz)
set(newsgz ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
# -n leaves out the name and time, so the same text gives the same bytes.
add_custom_command(OUTPUT ${changeloggz}
    COMMAND ${GZIP} -9 -n -c ${changelog} > ${changeloggz}
    DEPENDS ${changelog}
    VERBATIM)
add_custom_command(OUTPUT ${newsgz}
    COMMAND ${GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/NEWS > ${newsgz}
    DEPENDS ${PROJECT_SOURCE_DIR}/NEWS
    VERBATIM)
add_custom_target(changelog ALL DEPENDS ${changeloggz} ${newsgz})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${changeloggz} ${newsgz}
    DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${CPACK_PACKAGE_NAME}
    COMPONENT deb EXCLUDE_FROM_ALL)
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/"
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};deb;/")

include(CPack)

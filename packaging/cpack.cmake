# The Debian package: `cpack -G DEB` in the build directory makes
# chainwork_<version>-1_<architecture>.deb with the nine programs and their
# manual pages. Include it after the install rules of the whole tree.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "chainwork developers <chainwork@example.org>")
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
# dpkg-shlibdeps (package dpkg-dev) finds the libraries the programs link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)

include(CPack)

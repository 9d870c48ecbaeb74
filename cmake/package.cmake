# The Debian package: `cmake --workflow --preset package` builds
# build/package/fdpreserve_<version>_<arch>.deb, which installs with
#   apt-get install ./build/package/fdpreserve_*.deb
set(FDPRESERVE_PACKAGE_CONTACT
    "fdpreserve maintainers <maintainers@users.noreply.c-seed-8169eca7.example>"
    CACHE STRING "Maintainer named in the package")

set(CPACK_PACKAGE_NAME fdpreserve)
set(CPACK_PACKAGE_VENDOR "fdpreserve maintainers")
set(CPACK_PACKAGE_CONTACT "${FDPRESERVE_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "check whether a decomposition preserves functional dependencies")
# The Debian long description: lines after the summary, each starting with a
# blank, "." for an empty one (CPack adds the blank).
set(CPACK_PACKAGE_DESCRIPTION
    "fdpreserve reads a text file that lists the components of a decomposed\n"
    "relation schema and a list of functional dependencies, decides whether\n"
    "the decomposition preserves the dependencies, and writes a report: a copy\n"
    "of the file followed by a verdict line.\n"
    "fdexplain tells, for each dependency, its verdict and that of the textbook\n"
    "closure test, where they differ, and how the verdict was reached, as text\n"
    "or JSON.\n"
    "fddesign finds a minimal cover, the candidate keys, whether the join is\n"
    "lossless and the normal form of each component, and proposes a 3NF or\n"
    "BCNF decomposition.\n"
    "fddiscover finds every minimal functional dependency that holds in a CSV\n"
    "table, and writes them as an input file for the other three.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})

# Only the "fdpreserve" component of this build tree goes into the package.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};fdpreserve;/")
set(CPACK_STRIP_FILES ON)

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # fdpreserve_1.0.0_amd64.deb
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps derives the dependencies (libc6, libstdc++6, libgcc-s1) from
# the libraries the program is linked with. The package preset links them
# dynamically, as Debian packages do, so that the system's library updates
# reach the programs; the release preset links statically.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package_needs.cmake)
option(FDPRESERVE_PACKAGE "Check at configure time what the Debian package needs" OFF)
if(FDPRESERVE_PACKAGE)
  include(${CMAKE_CURRENT_LIST_DIR}/package_needs.cmake)
endif()

include(CPack)

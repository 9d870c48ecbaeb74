# What building the Debian package needs beyond the programs' own build: run
# at configure time by the package preset, so that it stops before the build,
# and by CPack before every package it builds, since without dpkg-shlibdeps it
# would quietly build a package that declares no dependencies at all.
cmake_policy(SET CMP0109 NEW) # a program must be executable to be found
find_program(dpkg_shlibdeps dpkg-shlibdeps NO_CACHE)
if(NOT dpkg_shlibdeps)
  message(FATAL_ERROR "The Debian package needs dpkg-shlibdeps to find its dependencies: install "
                      "the Debian package dpkg-dev (apt-get install dpkg-dev).")
endif()

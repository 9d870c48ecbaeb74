# Run by CPack before it builds the Debian package: without dpkg-shlibdeps,
# CPack would quietly build a package that declares no dependencies at all.
find_program(dpkg_shlibdeps dpkg-shlibdeps NO_CACHE)
if(NOT dpkg_shlibdeps)
  message(FATAL_ERROR "The Debian package needs dpkg-shlibdeps to find its dependencies: install "
                      "the Debian package dpkg-dev (apt-get install dpkg-dev).")
endif()

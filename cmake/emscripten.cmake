# Toolchain file of the web presets: Debian's Emscripten, with two settings
# that it needs on our machines, made here so that the build folder alone
# carries them:
# - Its cache (the C and C++ libraries it links) lives in the build folder,
#   seeded with links to the libraries Debian ships, so that a build needs
#   no write to the system and any library Debian lacks is built there.
# - Its JavaScript optimiser finds its Node modules (node-acorn) only where
#   NODE_PATH names Debian's folder of Node packages.
# Both are set for the configure run here and, through a launcher, for every
# compile and link of the build.
set(_fdpreserve_em_root /usr/share/emscripten)
set(_fdpreserve_missing)
if(NOT EXISTS ${_fdpreserve_em_root}/cmake/Modules/Platform/Emscripten.cmake)
  list(APPEND _fdpreserve_missing emscripten)
endif()
if(NOT EXISTS /usr/share/nodejs/acorn)
  list(APPEND _fdpreserve_missing node-acorn)
endif()
if(_fdpreserve_missing)
  list(JOIN _fdpreserve_missing " " _fdpreserve_missing)
  message(FATAL_ERROR "The web page is built with Emscripten from Debian: install the Debian "
                      "packages ${_fdpreserve_missing} (apt-get install ${_fdpreserve_missing}).")
endif()
if(NOT DEFINED ENV{EM_CACHE})
  # Read again for every try_compile, which inherits the variables set here.
  set(ENV{EM_CACHE} "${CMAKE_BINARY_DIR}/emcache")
  set(ENV{EM_FROZEN_CACHE} "")
  set(ENV{NODE_PATH} /usr/share/nodejs)
  if(NOT EXISTS "$ENV{EM_CACHE}/sysroot_install.stamp" AND EXISTS ${_fdpreserve_em_root}/cache)
    file(MAKE_DIRECTORY "$ENV{EM_CACHE}")
    execute_process(COMMAND cp -rs ${_fdpreserve_em_root}/cache/. "$ENV{EM_CACHE}/")
    file(REMOVE "$ENV{EM_CACHE}/cache.lock")
  endif()
endif()
set(FDPRESERVE_EM_ENV EM_CACHE=$ENV{EM_CACHE} EM_FROZEN_CACHE= NODE_PATH=$ENV{NODE_PATH})
set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env ${FDPRESERVE_EM_ENV})
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env ${FDPRESERVE_EM_ENV})
include(${_fdpreserve_em_root}/cmake/Modules/Platform/Emscripten.cmake)

# What each preset needs beyond the programs' own build (g++, CMake, Ninja),
# checked at configure time, so that a machine that lacks it gets one message
# naming the Debian package to install instead of the errors that would follow.
#
# Included before project(): the compiler must be there before CMake tries it.

function(fdpreserve_need what package)
  message(FATAL_ERROR "${what}: install the Debian package ${package} "
                      "(apt-get install ${package}).")
endfunction()

# The compiler a preset names (clang++ for asan and fuzz), or the default one.
if(DEFINED CMAKE_CXX_COMPILER)
  set(_fdpreserve_compiler "${CMAKE_CXX_COMPILER}")
elseif(DEFINED ENV{CXX})
  set(_fdpreserve_compiler "$ENV{CXX}")
else()
  set(_fdpreserve_compiler c++ g++)
endif()
find_program(_fdpreserve_compiler_path NAMES ${_fdpreserve_compiler} NO_CACHE)
if(NOT _fdpreserve_compiler_path)
  if(_fdpreserve_compiler MATCHES "clang")
    fdpreserve_need("This preset builds with ${_fdpreserve_compiler}, which is not installed"
                    clang)
  else()
    fdpreserve_need("No C++ compiler (${_fdpreserve_compiler}) is installed" g++)
  endif()
endif()
unset(_fdpreserve_compiler)
unset(_fdpreserve_compiler_path)

# Called after the options are set.
function(fdpreserve_check_requirements)
  include(CheckCXXSourceCompiles)
  # Where the sanitizer runtimes and libFuzzer come from.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(runtime libclang-rt-dev)
  else()
    string(REGEX MATCH "^[0-9]+" major "${CMAKE_CXX_COMPILER_VERSION}")
    set(runtime libgcc-${major}-dev)
  endif()
  if(FDPRESERVE_SANITIZE)
    set(CMAKE_REQUIRED_FLAGS -fsanitize=${FDPRESERVE_SANITIZE})
    set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=${FDPRESERVE_SANITIZE})
    set(CMAKE_REQUIRED_QUIET ON)
    check_cxx_source_compiles("int main() { return 0; }" FDPRESERVE_SANITIZERS_LINK)
    if(NOT FDPRESERVE_SANITIZERS_LINK)
      unset(FDPRESERVE_SANITIZERS_LINK CACHE) # tried again once the package is there
      set(what "A program built with -fsanitize=${FDPRESERVE_SANITIZE} does not link")
      fdpreserve_need("${what}, for want of the sanitizer runtimes" ${runtime})
    endif()
  endif()
  if(FDPRESERVE_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang") # else refused below
    set(CMAKE_REQUIRED_FLAGS -fsanitize=fuzzer)
    set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=fuzzer)
    set(CMAKE_REQUIRED_QUIET ON)
    check_cxx_source_compiles(
      "#include <cstddef>
       #include <cstdint>
       extern \"C\" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }"
      FDPRESERVE_LIBFUZZER_LINKS)
    if(NOT FDPRESERVE_LIBFUZZER_LINKS)
      unset(FDPRESERVE_LIBFUZZER_LINKS CACHE)
      fdpreserve_need("A fuzz target does not link, for want of libFuzzer" ${runtime})
    endif()
  endif()
  if(FDPRESERVE_BENCH)
    if(NOT FDPRESERVE_TESTS)
      message(FATAL_ERROR "FDPRESERVE_BENCH needs FDPRESERVE_TESTS: the benchmark checks its "
                          "verdicts with the tests' reference model")
    endif()
    find_package(benchmark QUIET)
    if(NOT benchmark_FOUND OR NOT TARGET benchmark::benchmark)
      fdpreserve_need("The benchmarks need Google Benchmark" libbenchmark-dev)
    endif()
  endif()
endfunction()

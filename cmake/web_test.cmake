# The web page tested in a real browser (the web-test presets): the page is
# built with Emscripten as a project of its own inside this build folder,
# beside the programs built natively here, and a Python test drives headless
# Chromium through Selenium to compare the two. Everything comes from Debian;
# nothing is downloaded at build or test time.

# Debian's python3-selenium imports only under Debian's own interpreter.
set(FDPRESERVE_PYTHON /usr/bin/python3)
set(missing)
foreach(need /usr/bin/emcc=emscripten /usr/share/nodejs/acorn=node-acorn
             /usr/bin/chromium=chromium /usr/bin/chromedriver=chromium-driver)
  string(REPLACE "=" ";" need ${need})
  list(GET need 0 path)
  list(GET need 1 package)
  if(NOT EXISTS "${path}")
    list(APPEND missing ${package})
  endif()
endforeach()
execute_process(COMMAND ${FDPRESERVE_PYTHON} -c "import selenium" RESULT_VARIABLE no_selenium
                OUTPUT_QUIET ERROR_QUIET)
if(no_selenium)
  list(APPEND missing python3-selenium)
endif()
if(missing)
  list(JOIN missing " " missing)
  message(FATAL_ERROR "The web page's test builds it with Emscripten and runs it in headless "
                      "Chromium: install the Debian packages ${missing} (apt-get install ${missing}).")
endif()

include(ExternalProject)
ExternalProject_Add(
  webpage
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${CMAKE_BINARY_DIR}/page
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/emscripten.cmake
             -DCMAKE_BUILD_TYPE=Release -DFDPRESERVE_TESTS=OFF
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  USES_TERMINAL_BUILD ON)

# The discovered tier of the benchmark inputs, on which the test measures the
# time to the verdict in the page against the native program; and the
# crossing tier with a lost dependency, long enough for the page's shorter
# listing.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/discovered.txt
                   COMMAND fdgen discovered true 1 > ${CMAKE_BINARY_DIR}/discovered.txt
                   DEPENDS fdgen VERBATIM)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/long.txt
                   COMMAND fdgen crossing false 1 > ${CMAKE_BINARY_DIR}/long.txt
                   DEPENDS fdgen VERBATIM)
add_custom_target(web_test_inputs ALL DEPENDS ${CMAKE_BINARY_DIR}/discovered.txt
                                              ${CMAKE_BINARY_DIR}/long.txt fdpreserve fdexplain fddesign
                                              fddiscover)

add_test(NAME web.page
         COMMAND ${FDPRESERVE_PYTHON} ${CMAKE_SOURCE_DIR}/web/page_test.py ${CMAKE_BINARY_DIR}/page
                 $<TARGET_FILE_DIR:fdpreserve> ${CMAKE_SOURCE_DIR}/examples ${CMAKE_BINARY_DIR}
                 --long ${CMAKE_BINARY_DIR}/long.txt --timing ${CMAKE_BINARY_DIR}/discovered.txt)
set_tests_properties(web.page PROPERTIES LABELS web TIMEOUT 1200)

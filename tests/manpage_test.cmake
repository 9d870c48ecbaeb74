# Checks each manual page of the list PAGE: it is ASCII (the report's ISO
# 8859-1 bytes are written as roff escapes), and GROFF formats it for a UTF-8
# terminal with every warning enabled and not a single one printed.
foreach(var PAGE GROFF)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "manpage_test.cmake needs -D${var}=...")
  endif()
endforeach()
if(NOT GROFF)
  message(FATAL_ERROR "groff was not found; install groff-base")
endif()

foreach(page IN LISTS PAGE)
  file(READ "${page}" bytes HEX)
  string(REGEX MATCHALL ".." bytes "${bytes}")
  list(FILTER bytes INCLUDE REGEX "^[89a-f]")
  if(bytes)
    message(FATAL_ERROR "${page} holds bytes outside ASCII: ${bytes}")
  endif()

  execute_process(COMMAND "${GROFF}" -man -Tutf8 -ww -z "${page}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
    message(FATAL_ERROR "groff -man -Tutf8 -ww ${page} (status ${status}):\n${out}${err}")
  endif()
endforeach()

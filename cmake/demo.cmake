# Runs the program on one example and shows the report it wrote. The verdict
# line is ISO 8859-1; it is shown converted to UTF-8 so that a terminal can
# display it, while the file itself keeps the original bytes.
execute_process(COMMAND "${EXE}" "${INPUT}" "${REPORT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "fdpreserve ended with status ${status}")
endif()
execute_process(COMMAND iconv -f ISO-8859-1 -t UTF-8 "${REPORT}"
                OUTPUT_VARIABLE shown RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "could not show ${REPORT}")
endif()
message("fdpreserve ${INPUT} ${REPORT}\n--- ${REPORT} (verdict line shown as UTF-8) ---\n${shown}---")

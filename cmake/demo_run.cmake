# Runs one of the companions or fddiscover, EXE, on the example INPUT (a table
# for fddiscover), as the demo shows them: the command line, then what it
# wrote. Status 1 is an answer (an input that is not preserved, for
# fdexplain), so only 2 and up fail the demo.
execute_process(COMMAND "${EXE}" "${INPUT}" RESULT_VARIABLE status OUTPUT_VARIABLE shown
                ERROR_VARIABLE messages)
get_filename_component(program "${EXE}" NAME)
message("${program} ${INPUT}  (exit status ${status})\n${shown}${messages}---")
if(NOT status MATCHES "^[01]$")
  message(FATAL_ERROR "${program} ended with status ${status}")
endif()

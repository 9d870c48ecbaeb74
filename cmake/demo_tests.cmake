# The demo: run each program on shipped examples and show what it wrote. It
# needs the programs alone, so it is there with or without the test suite.
foreach(example enrolment addresses)
  add_test(NAME demo.${example}
    COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:fdpreserve>
            -DINPUT=${PROJECT_SOURCE_DIR}/examples/${example}.txt
            -DREPORT=${PROJECT_BINARY_DIR}/${example}.report
            -P ${PROJECT_SOURCE_DIR}/cmake/demo.cmake)
  set_tests_properties(demo.${example} PROPERTIES LABELS demo)
endforeach()
foreach(companion fdexplain fddesign)
  add_test(NAME demo.${companion}
    COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:${companion}>
            -DINPUT=${PROJECT_SOURCE_DIR}/examples/lectures.txt
            -P ${PROJECT_SOURCE_DIR}/cmake/demo_run.cmake)
  set_tests_properties(demo.${companion} PROPERTIES LABELS demo)
endforeach()
# fddiscover on the example table whose dependencies lectures.txt lists.
add_test(NAME demo.fddiscover
  COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:fddiscover>
          -DINPUT=${PROJECT_SOURCE_DIR}/examples/lectures.csv
          -P ${PROJECT_SOURCE_DIR}/cmake/demo_run.cmake)
set_tests_properties(demo.fddiscover PROPERTIES LABELS demo)

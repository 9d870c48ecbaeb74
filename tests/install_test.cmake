# Installs the build tree BUILD_DIR under PREFIX (a fresh folder whose name has
# a blank in it) and checks what an installation must be:
# - exactly bin/fdpreserve, bin/fdexplain, bin/fddesign, bin/fddiscover and their
#   manual pages in share/man/man1, nothing of the tests;
# - the manual pages are PAGE, EXPLAIN_PAGE, DESIGN_PAGE and DISCOVER_PAGE byte
#   for byte;
# - the installed fdpreserve writes the same report, messages and status as
#   TREE_PROGRAM, the program in the build tree, for every input in EXAMPLES
#   and for failing runs; the installed fdexplain writes the same output,
#   messages and status as TREE_EXPLAIN on the same inputs, and the installed
#   fddesign as TREE_DESIGN, and the installed fddiscover as TREE_DISCOVER on the
#   CSV tables of EXAMPLES.
foreach(var BUILD_DIR PREFIX PAGE EXPLAIN_PAGE DESIGN_PAGE DISCOVER_PAGE TREE_PROGRAM TREE_EXPLAIN
            TREE_DESIGN TREE_DISCOVER EXAMPLES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "install_test.cmake needs -D${var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${log}")
endif()

file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT installed)
set(expected bin/fddesign bin/fddiscover bin/fdexplain bin/fdpreserve share/man/man1/fddesign.1
             share/man/man1/fddiscover.1 share/man/man1/fdexplain.1 share/man/man1/fdpreserve.1)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed files: [${installed}]\nexpected: [${expected}]")
endif()

foreach(page fdpreserve|${PAGE} fdexplain|${EXPLAIN_PAGE} fddesign|${DESIGN_PAGE}
             fddiscover|${DISCOVER_PAGE})
  string(REPLACE "|" ";" page "${page}")
  list(GET page 0 name)
  list(GET page 1 source)
  file(SHA256 "${PREFIX}/share/man/man1/${name}.1" installedPage)
  file(SHA256 "${source}" sourcePage)
  if(NOT installedPage STREQUAL sourcePage)
    message(FATAL_ERROR "the installed manual page ${name}.1 differs from ${source}")
  endif()
endforeach()

# Runs PROGRAM with ARGN in DIR; sets <prefix>_status, <prefix>_out,
# <prefix>_err and <prefix>_report (the bytes of DIR/report as hex, or "none").
function(run_in dir prefix program)
  file(REMOVE "${dir}/report")
  execute_process(COMMAND "${program}" ${ARGN} WORKING_DIRECTORY "${dir}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(report none)
  if(EXISTS "${dir}/report")
    file(READ "${dir}/report" report HEX)
  endif()
  set(${prefix}_status "${status}" PARENT_SCOPE)
  set(${prefix}_out "${out}" PARENT_SCOPE)
  set(${prefix}_err "${err}" PARENT_SCOPE)
  set(${prefix}_report "${report}" PARENT_SCOPE)
endfunction()

# Runs NAME (fdpreserve or fdexplain) with ARGN in DIR twice, as TREE, the
# build tree's program, and as the installed one, and fails unless both give
# the same status, output, messages and report; sets tree_status, tree_out,
# tree_err and tree_report as run_in does.
function(run_both dir name tree)
  run_in("${dir}" tree "${tree}" ${ARGN})
  run_in("${dir}" inst "${PREFIX}/bin/${name}" ${ARGN})
  foreach(what status out err report)
    if(NOT inst_${what} STREQUAL tree_${what})
      message(FATAL_ERROR "${name} ${ARGN}: the installed program's ${what} "
                          "[${inst_${what}}] differs from the build tree's [${tree_${what}}]")
    endif()
    set(tree_${what} "${tree_${what}}" PARENT_SCOPE)
  endforeach()
endfunction()

get_filename_component(work "${PREFIX}" DIRECTORY)
set(work "${work}/install-runs")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")
# Besides the examples: CR LF line ends, and a line that is no dependency.
file(WRITE "${work}/crlf.txt" "A,B\r\nB,C\r\n\r\nA->C\r\n")
file(WRITE "${work}/malformed.txt" "A,B\n\nA->B\nA=>B\n")
file(GLOB inputs "${EXAMPLES}/*.txt")
if(NOT inputs)
  message(FATAL_ERROR "no example inputs in ${EXAMPLES}")
endif()
set(runs "")
foreach(input IN LISTS inputs)
  list(APPEND runs "${input}|report")
endforeach()
list(APPEND runs "crlf.txt|report" "malformed.txt|report" "missing.txt|report"
     "only-one-argument")

foreach(run IN LISTS runs)
  string(REPLACE "|" ";" args "${run}")
  run_both("${work}" fdpreserve "${TREE_PROGRAM}" ${args})
  # Equal and wrong is no pass: a run ends either with a report or a message.
  if(tree_status EQUAL 0 AND tree_report STREQUAL "none")
    message(FATAL_ERROR "fdpreserve ${args}: status 0 but no report")
  endif()
  if(NOT tree_status EQUAL 0 AND tree_err STREQUAL "")
    message(FATAL_ERROR "fdpreserve ${args}: status ${tree_status} but no message")
  endif()
endforeach()

# fdexplain: the same inputs alone, all together, as JSON, and a usage error.
set(runs "")
set(all "")
foreach(input IN LISTS inputs)
  list(APPEND runs "${input}")
  string(APPEND all "|${input}")
endforeach()
list(APPEND runs "crlf.txt" "malformed.txt" "missing.txt" "--json|crlf.txt${all}|malformed.txt"
     "--trace|4|crlf.txt" "--frobnicate")
foreach(run IN LISTS runs)
  string(REPLACE "|" ";" args "${run}")
  run_both("${work}" fdexplain "${TREE_EXPLAIN}" ${args})
  # Equal and wrong is no pass: an explanation, or a message and status 2.
  if(NOT tree_report STREQUAL "none")
    message(FATAL_ERROR "fdexplain ${args}: wrote a file")
  endif()
  if(tree_status LESS 2 AND tree_out STREQUAL "")
    message(FATAL_ERROR "fdexplain ${args}: status ${tree_status} but no explanation")
  endif()
  if(NOT tree_status LESS 2 AND tree_err STREQUAL "")
    message(FATAL_ERROR "fdexplain ${args}: status ${tree_status} but no message")
  endif()
endforeach()

# fddesign: the inputs together, as JSON, a proposal, and a usage error.
set(runs "crlf.txt${all}" "--json|crlf.txt${all}|malformed.txt" "--propose|3nf|crlf.txt|proposal.txt"
    "--frobnicate")
foreach(run IN LISTS runs)
  string(REPLACE "|" ";" args "${run}")
  file(REMOVE "${work}/proposal.txt")
  run_both("${work}" fddesign "${TREE_DESIGN}" ${args})
  if(tree_status EQUAL 0 AND tree_out STREQUAL "")
    message(FATAL_ERROR "fddesign ${args}: status 0 but no output")
  endif()
  if(NOT tree_status EQUAL 0 AND tree_err STREQUAL "")
    message(FATAL_ERROR "fddesign ${args}: status ${tree_status} but no message")
  endif()
endforeach()

# fddiscover: each example table, with its keys into a file, as JSON, a table
# that is none, and a usage error.
file(GLOB tables "${EXAMPLES}/*.csv")
if(NOT tables)
  message(FATAL_ERROR "no example tables in ${EXAMPLES}")
endif()
file(WRITE "${work}/ragged.csv" "a,b\n1,2\n3\n")
set(runs "ragged.csv" "--frobnicate")
foreach(table IN LISTS tables)
  list(APPEND runs "${table}" "--keys|${table}|report" "--json|--group|${table}")
endforeach()
foreach(run IN LISTS runs)
  string(REPLACE "|" ";" args "${run}")
  run_both("${work}" fddiscover "${TREE_DISCOVER}" ${args})
  if(tree_status EQUAL 0 AND tree_out STREQUAL "")
    message(FATAL_ERROR "fddiscover ${args}: status 0 but no output")
  endif()
  if(NOT tree_status EQUAL 0 AND tree_err STREQUAL "")
    message(FATAL_ERROR "fddiscover ${args}: status ${tree_status} but no message")
  endif()
endforeach()
file(REMOVE_RECURSE "${work}")

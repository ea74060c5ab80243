# Preprocesses a file holding only "#include <H>" for every header H of the
# table and compares the middleware headers it read with H's row.
#   CXX         the compiler the build uses
#   FLAGS_FILE  sets INCLUDE_DIRS and OPTIONS (the middleware's flags) and
#               HELPERS (the bundled middleware's own helper headers)
#   TABLE       middleware_headers.txt
#   EXACT       ON: what H reads must equal its row (a real installation);
#               OFF: it may read less, and helpers besides
#   WORK_DIR    scratch folder
cmake_minimum_required(VERSION 3.16)
include(${CMAKE_CURRENT_LIST_DIR}/Report.cmake)
include(${FLAGS_FILE})

set(include_flags)
foreach(dir IN LISTS INCLUDE_DIRS)
  list(APPEND include_flags "-I${dir}")
endforeach()

file(MAKE_DIRECTORY ${WORK_DIR})
set(probe ${WORK_DIR}/probe.cpp)
file(STRINGS ${TABLE} rows REGEX "^[^#].*:")
set(problems)
set(checked 0)
foreach(line IN LISTS rows)
  string(REGEX MATCH "^([^: ]+):(.*)$" matched "${line}")
  set(header ${CMAKE_MATCH_1})
  separate_arguments(row UNIX_COMMAND "${CMAKE_MATCH_2}")

  file(WRITE ${probe} "#include <${header}>\n")
  execute_process(COMMAND ${CXX} ${OPTIONS} ${include_flags} -M -MT probe ${probe}
    OUTPUT_VARIABLE deps ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    list(APPEND problems "${header}: cannot be preprocessed alone:\n${err}")
    continue()
  endif()
  math(EXPR checked "${checked} + 1")

  string(REPLACE "\\\n" " " deps "${deps}")
  separate_arguments(deps UNIX_COMMAND "${deps}")
  set(read)
  foreach(dep IN LISTS deps)
    get_filename_component(dep "${dep}" ABSOLUTE)
    # The name as included: from the last rtm/ or coil/ folder of the path.
    if(NOT dep MATCHES ".*/((rtm|coil)/.+)$")
      continue()
    endif()
    set(name ${CMAKE_MATCH_1})
    if(name MATCHES "\\.hh$" OR name MATCHES "/config_[^/]*\\.h$" OR name STREQUAL header)
      continue()
    endif()
    list(APPEND read ${name})
  endforeach()
  list(REMOVE_DUPLICATES read)

  set(extra ${read})
  if(row)
    list(REMOVE_ITEM extra ${row})
  endif()
  if(extra AND HELPERS)
    list(REMOVE_ITEM extra ${HELPERS})
  endif()
  if(extra)
    string(REPLACE ";" " " extra "${extra}")
    list(APPEND problems "${header} brings in what it must not: ${extra}")
  endif()
  if(EXACT)
    set(missing ${row})
    if(read)
      list(REMOVE_ITEM missing ${read})
    endif()
    if(missing)
      string(REPLACE ";" " " missing "${missing}")
      list(APPEND problems "${header} does not bring in: ${missing}")
    endif()
  endif()
endforeach()

if(checked EQUAL 0)
  list(APPEND problems "no header checked: ${TABLE} has no rows")
endif()
report("${problems}" "${checked} headers bring in only what their rows list")

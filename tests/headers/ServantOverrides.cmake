# Overrides of the middleware's servant operations: spelled with
# QUILLON_THROW_SPEC they compile without a warning (-Werror), as the
# project's targets see the headers; without it each one must fail to compile.
#   CXX         the compiler the build uses
#   FLAGS_FILE  sets INCLUDE_DIRS and OPTIONS (the middleware's flags)
#   SOURCE_DIR  the project (for base/ThrowSpec.h)
#   WORK_DIR    scratch folder
cmake_minimum_required(VERSION 3.16)
include(${CMAKE_CURRENT_LIST_DIR}/Report.cmake)
include(${FLAGS_FILE})

set(flags ${OPTIONS} -Wall -Wextra -Werror -fsyntax-only "-I${SOURCE_DIR}")
foreach(dir IN LISTS INCLUDE_DIRS)
  list(APPEND flags -isystem ${dir})
endforeach()

set(prelude "#include <rtm/RTC.h>
#include <rtm/CorbaPort.h>
#include <rtm/DataFlowComponentBase.h>
#include <rtm/OpenHRPExecutionContext.h>
#include <rtm/PeriodicExecutionContext.h>
#include \"base/ThrowSpec.h\"
")
# base class | overriding declaration, with SPEC where the throw clause goes
set(cases
  "RTC::DataFlowComponentBase|RTC::ReturnCode_t on_execute(RTC::UniqueId) SPEC override"
  "RTC::DataFlowComponentBase|RTC::ReturnCode_t exit() SPEC override"
  "RTC::DataFlowComponentBase|RTC::ExecutionContext_ptr get_context(RTC::UniqueId) SPEC override"
  "RTC::CorbaPort|RTC::ReturnCode_t connect(RTC::ConnectorProfile&) SPEC override"
  "RTC::PeriodicExecutionContext|RTC::ReturnCode_t deactivate_component(RTC::LightweightRTObject_ptr) SPEC override"
  "RTC::OpenHRPExecutionContext|void tick() SPEC override")

# One file with every override spelled with the macro, which must compile,
# and one without it, with one override per line, each of which must fail.
file(MAKE_DIRECTORY ${WORK_DIR})
set(with_spec "${prelude}")
set(without_spec "${prelude}")
string(REGEX MATCHALL "\n" prelude_lines "${prelude}")
list(LENGTH prelude_lines line)
set(index 0)
set(lines)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 base)
  list(GET parts 1 declaration)
  string(REPLACE "SPEC" "QUILLON_THROW_SPEC" spelled "${declaration}")
  string(REPLACE " SPEC" "" bare "${declaration}")
  string(APPEND with_spec "struct With${index} : ${base} { ${spelled}; };\n")
  string(APPEND without_spec "struct Without${index} : ${base} { ${bare}; };\n")
  math(EXPR line "${line} + 1")
  list(APPEND lines ${line})
  math(EXPR index "${index} + 1")
endforeach()

set(problems)
file(WRITE ${WORK_DIR}/with.cpp "${with_spec}")
execute_process(COMMAND ${CXX} ${flags} ${WORK_DIR}/with.cpp RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  list(APPEND problems "the overrides with QUILLON_THROW_SPEC do not compile cleanly:\n${err}")
endif()
file(WRITE ${WORK_DIR}/without.cpp "${without_spec}")
execute_process(COMMAND ${CXX} ${flags} ${WORK_DIR}/without.cpp RESULT_VARIABLE rc ERROR_VARIABLE err)
math(EXPR last "${index} - 1")
foreach(i RANGE ${last})
  list(GET lines ${i} line)
  if(NOT err MATCHES "without\\.cpp:${line}:[0-9]+: error")
    list(GET cases ${i} case)
    list(APPEND problems "no error for the override without the throw clause: ${case}")
  endif()
endforeach()

report("${problems}" "${index} overrides need the throw clause and take it without a warning")

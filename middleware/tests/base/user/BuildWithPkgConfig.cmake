# Compiles and runs UserComponent.cpp with the flags pkg-config gives for
# the build tree's quillon-middleware.pc.
set(ENV{PKG_CONFIG_PATH} "${PC_DIR}")
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs quillon-middleware
  OUTPUT_VARIABLE flags RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know quillon-middleware")
endif()
if(NOT flags MATCHES "-std=gnu\\+\\+14")
  message(FATAL_ERROR "no -std=gnu++14 in: ${flags}")
endif()
separate_arguments(flag_list UNIX_COMMAND "${flags} ${EXTRA_FLAGS}")
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${CXX} ${SOURCE} ${flag_list} -o ${WORK_DIR}/user_component
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "build with pkg-config flags failed:\n${err}")
endif()
execute_process(COMMAND ${WORK_DIR}/user_component RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "user component failed (${rc}): ${out}")
endif()
message(STATUS "${out}")

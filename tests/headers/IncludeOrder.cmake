# Checks the middleware includes of every C++ file under the given folders:
# 1. a file's first middleware include (<rtm/...> or <coil/...>) is
#    <rtm/RTC.h>: included before it, the middleware headers that do not
#    include it declare their servant classes with another base class;
# 2. the data-type headers (rtm/idl/BasicDataTypeSkel.h and the others) come
#    before any header that brings in rtm/Manager.h, whose port templates
#    need the data types' operators declared, also through the project's own
#    headers the file includes.
#   SOURCE_DIR  the project
#   DIRS        folders to check, relative to SOURCE_DIR, separated by ","
#   SKIP        folders to leave out, relative to SOURCE_DIR, separated by ","
#   TABLE       middleware_headers.txt (tells which headers bring in Manager.h)
cmake_minimum_required(VERSION 3.16)
include(${CMAKE_CURRENT_LIST_DIR}/Report.cmake)
string(REPLACE "," ";" DIRS "${DIRS}")
string(REPLACE "," ";" SKIP "${SKIP}")

set(manager_headers rtm/Manager.h)
file(STRINGS ${TABLE} rows REGEX "^[^#].*:")
foreach(line IN LISTS rows)
  string(REGEX MATCH "^([^: ]+):(.*)$" matched "${line}")
  separate_arguments(row UNIX_COMMAND "${CMAKE_MATCH_2}")
  if("rtm/Manager.h" IN_LIST row)
    list(APPEND manager_headers ${CMAKE_MATCH_1})
  endif()
endforeach()
set(data_type_regex
  "^rtm/idl/(BasicDataType|ExtendedDataTypes|InterfaceDataTypes)(Skel|Stub)\\.h$")

# The includes of file, in order, as "<name" (angle brackets) or "\"name".
function(read_includes file out)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  set(result)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
      list(APPEND result "${CMAKE_MATCH_1}${CMAKE_MATCH_2}")
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Appends to `order` (in the caller's scope) the middleware headers a
# translation unit reaches through file, as "name@where", following the
# quoted includes that are files of the project; `seen` holds the files
# already walked.
function(walk file)
  list(APPEND seen ${file})
  get_filename_component(dir ${file} DIRECTORY)
  file(RELATIVE_PATH where ${SOURCE_DIR} ${file})
  read_includes(${file} includes)
  foreach(include IN LISTS includes)
    string(SUBSTRING "${include}" 0 1 kind)
    string(SUBSTRING "${include}" 1 -1 name)
    if(name MATCHES "^(rtm|coil)/")
      list(APPEND order "${name}@${where}")
    elseif(kind STREQUAL "\"")
      set(target)
      if(EXISTS ${dir}/${name})
        get_filename_component(target ${dir}/${name} ABSOLUTE)
      elseif(EXISTS ${SOURCE_DIR}/${name})
        get_filename_component(target ${SOURCE_DIR}/${name} ABSOLUTE)
      endif()
      if(target AND NOT target IN_LIST seen)
        walk(${target})
      endif()
    endif()
  endforeach()
  set(order ${order} PARENT_SCOPE)
  set(seen ${seen} PARENT_SCOPE)
endfunction()

set(files)
foreach(dir IN LISTS DIRS)
  file(GLOB_RECURSE found
    ${SOURCE_DIR}/${dir}/*.h ${SOURCE_DIR}/${dir}/*.hh ${SOURCE_DIR}/${dir}/*.hpp
    ${SOURCE_DIR}/${dir}/*.cpp ${SOURCE_DIR}/${dir}/*.cc)
  list(APPEND files ${found})
endforeach()
set(kept)
foreach(file IN LISTS files)
  set(keep ON)
  foreach(dir IN LISTS SKIP)
    string(FIND "${file}" "${SOURCE_DIR}/${dir}/" at)
    if(at EQUAL 0)
      set(keep OFF)
    endif()
  endforeach()
  if(keep)
    list(APPEND kept ${file})
  endif()
endforeach()
set(files ${kept})

set(problems)
set(checked 0)
foreach(file IN LISTS files)
  file(RELATIVE_PATH path ${SOURCE_DIR} ${file})
  read_includes(${file} includes)
  list(FILTER includes INCLUDE REGEX "^[<\"](rtm|coil)/")
  if(NOT includes)
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  list(GET includes 0 first)
  string(SUBSTRING "${first}" 1 -1 first)
  if(NOT first STREQUAL "rtm/RTC.h")
    list(APPEND problems "${path}: first middleware include is ${first}, not rtm/RTC.h")
  endif()

  set(order)
  set(seen)
  walk(${file})
  # A module's data types count where they are first included; later
  # includes of them change nothing.
  set(manager_at)
  set(modules)
  foreach(entry IN LISTS order)
    string(REGEX MATCH "^([^@]+)@(.*)$" matched "${entry}")
    set(name ${CMAKE_MATCH_1})
    set(where ${CMAKE_MATCH_2})
    if(NOT manager_at AND name IN_LIST manager_headers)
      set(manager_at "${name} (${where})")
    elseif(name MATCHES "${data_type_regex}" AND NOT CMAKE_MATCH_1 IN_LIST modules)
      list(APPEND modules ${CMAKE_MATCH_1})
      if(manager_at)
        list(APPEND problems "${path}: ${name} (${where}) comes after ${manager_at}")
      endif()
    endif()
  endforeach()
endforeach()

if(checked EQUAL 0)
  list(APPEND problems "no file with middleware includes found under ${DIRS}")
endif()
report("${problems}" "${checked} files include <rtm/RTC.h> first and the data types in time")

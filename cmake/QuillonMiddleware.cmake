# Chooses the middleware the plug-in builds against:
#   auto     a real OpenRTM-aist when one is found (below), else the bundled stand-in
#   bundled  the stand-in in middleware/
#   openrtm  a real OpenRTM-aist: 1.1 or 1.2 through pkg-config (openrtm-aist),
#            2.0 through its CMake package (OpenRTMConfig.cmake; OpenRTM_DIR or
#            CMAKE_PREFIX_PATH tells where)
# Defines the target Quillon::Middleware, QUILLON_BUNDLED_MIDDLEWARE (ON/OFF),
# QUILLON_MIDDLEWARE_LINE (1.1, 1.2 or 2.0; the bundled stand-in is 1.1),
# OPENRTM_VERSION for a real one, and QUILLON_MIDDLEWARE_IDL_DIR (where the
# middleware's .idl files are).
set(QUILLON_MIDDLEWARE auto CACHE STRING "Middleware: auto, bundled or openrtm")
set_property(CACHE QUILLON_MIDDLEWARE PROPERTY STRINGS auto bundled openrtm)

# 2.0's package file is used as shipped, with its faults: its include list
# names a folder that does not exist, its link flags carry a libtool option
# (-export-dynamic, which g++ would read as an entry point) and its libraries
# include the camera and manipulator ones the plug-in does not use. It also
# runs pkg_check_modules(OMNIORB ...) itself, so it is read inside a function,
# and the variables it sets are taken from there one by one.
# anywhere OFF (auto) takes only a 2.0 the user pointed at (OpenRTM_DIR,
# CMAKE_PREFIX_PATH), not one that merely sits under /opt or /usr: the
# embedded default stays the default on a machine that has one installed.
function(_quillon_find_openrtm2 anywhere)
  if(anywhere)
    find_package(OpenRTM 2 CONFIG QUIET)
  else()
    find_package(OpenRTM 2 CONFIG QUIET NO_CMAKE_SYSTEM_PATH NO_SYSTEM_ENVIRONMENT_PATH NO_CMAKE_PACKAGE_REGISTRY
                 NO_CMAKE_SYSTEM_PACKAGE_REGISTRY)
  endif()
  if(NOT OpenRTM_FOUND OR NOT OPENRTM_VERSION_MAJOR EQUAL 2)
    set(_openrtm2_found OFF PARENT_SCOPE)
    return()
  endif()
  set(_dirs "")
  foreach(dir ${OPENRTM_INCLUDE_DIRS})
    if(IS_DIRECTORY ${dir})
      list(APPEND _dirs ${dir})
    endif()
  endforeach()
  find_library(QUILLON_OPENRTM2_RTC RTC2 PATHS ${OPENRTM_LIBRARY_DIRS} NO_DEFAULT_PATH REQUIRED)
  set(_system "")
  foreach(flag ${OPENRTM_LDFLAGS})
    if(flag MATCHES "^-l(.+)$")
      list(APPEND _system ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(_openrtm2_found ON PARENT_SCOPE)
  set(_openrtm2_dirs "${_dirs}" PARENT_SCOPE)
  set(_openrtm2_libs "${QUILLON_OPENRTM2_RTC};${_system}" PARENT_SCOPE)
  set(OPENRTM_VERSION ${OPENRTM_VERSION} PARENT_SCOPE)
endfunction()

set(_use_openrtm OFF)
set(_openrtm2_found OFF)
if(QUILLON_MIDDLEWARE STREQUAL "openrtm" OR QUILLON_MIDDLEWARE STREQUAL "auto")
  pkg_check_modules(OPENRTM QUIET IMPORTED_TARGET openrtm-aist)
  if(OPENRTM_FOUND)
    set(_use_openrtm ON)
  else()
    if(QUILLON_MIDDLEWARE STREQUAL "openrtm")
      _quillon_find_openrtm2(ON)
    else()
      _quillon_find_openrtm2(OFF)
    endif()
    set(_use_openrtm ${_openrtm2_found})
  endif()
  if(NOT _use_openrtm AND QUILLON_MIDDLEWARE STREQUAL "openrtm")
    message(FATAL_ERROR "QUILLON_MIDDLEWARE=openrtm: no OpenRTM-aist found: neither pkg-config openrtm-aist "
      "(1.1, 1.2: set PKG_CONFIG_PATH=<prefix>/lib/pkgconfig) nor OpenRTMConfig.cmake "
      "(2.0: set OpenRTM_DIR=<prefix>/lib/openrtm-2.0/cmake or CMAKE_PREFIX_PATH=<prefix>)")
  endif()
elseif(NOT QUILLON_MIDDLEWARE STREQUAL "bundled")
  message(FATAL_ERROR "QUILLON_MIDDLEWARE must be auto, bundled or openrtm")
endif()

if(_use_openrtm)
  message(STATUS "Middleware: OpenRTM-aist ${OPENRTM_VERSION}")
  set(QUILLON_BUNDLED_MIDDLEWARE OFF)
  string(REGEX MATCH "^[0-9]+\\.[0-9]+" QUILLON_MIDDLEWARE_LINE "${OPENRTM_VERSION}")
  if(NOT QUILLON_MIDDLEWARE_LINE MATCHES "^(1\\.1|1\\.2|2\\.0)$")
    message(FATAL_ERROR "OpenRTM-aist ${OPENRTM_VERSION}: the plug-in builds against 1.1, 1.2 and 2.0")
  endif()
  add_library(Quillon::Middleware INTERFACE IMPORTED GLOBAL)
  if(_openrtm2_found)
    set(OPENRTM_INCLUDE_DIRS ${_openrtm2_dirs})
    target_include_directories(Quillon::Middleware INTERFACE ${_openrtm2_dirs})
    target_link_libraries(Quillon::Middleware INTERFACE ${_openrtm2_libs} PkgConfig::OMNIORB Threads::Threads)
  else()
    target_link_libraries(Quillon::Middleware INTERFACE PkgConfig::OPENRTM)
  endif()
  set(QUILLON_MIDDLEWARE_IDL_DIR "")
  foreach(dir ${OPENRTM_INCLUDE_DIRS})
    if(EXISTS ${dir}/rtm/idl/ExtendedDataTypes.idl)
      set(QUILLON_MIDDLEWARE_IDL_DIR ${dir}/rtm/idl)
    elseif(EXISTS ${dir}/ExtendedDataTypes.idl)
      set(QUILLON_MIDDLEWARE_IDL_DIR ${dir})
    endif()
  endforeach()
else()
  message(STATUS "Middleware: bundled stand-in")
  set(QUILLON_BUNDLED_MIDDLEWARE ON)
  set(QUILLON_MIDDLEWARE_LINE 1.1)
  if(EXISTS ${CMAKE_SOURCE_DIR}/middleware/CMakeLists.txt)
    add_subdirectory(${CMAKE_SOURCE_DIR}/middleware ${CMAKE_BINARY_DIR}/middleware)
  endif()
  set(QUILLON_MIDDLEWARE_IDL_DIR ${CMAKE_SOURCE_DIR}/middleware/idl)
endif()

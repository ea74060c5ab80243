#pragma once
// The host simulator's C API as the plug-in sees it: one pointer per function,
// named as the function, filled by bindHostFunctions() from libv_rep.so.
// The pointers are hidden so that they never interpose on (or get resolved to)
// the host library's own exported functions of the same names.
#include "base/HostFunctionList.h"

#define QUILLON_DECLARE_HOST_POINTER(result, name, params)                                    \
  typedef result(*name##_t) params;                                                         \
  extern name##_t name __attribute__((visibility("hidden")));
QUILLON_HOST_FUNCTIONS(QUILLON_DECLARE_HOST_POINTER)
#undef QUILLON_DECLARE_HOST_POINTER

// Loads libv_rep.so from the folder of the running executable; false on failure.
bool loadHostLibrary();
// Looks every function up; prints "Could not find function <name>" at the first
// missing one and returns false.
bool bindHostFunctions();
// Clears the pointers and closes the library (if loaded).
void unloadHostLibrary();

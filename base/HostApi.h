#pragma once
// The host simulator's C API as the plug-in sees it: one pointer per function,
// named as the function, filled by bindHostFunctions() from the simulator's
// library. The pointers are hidden so that they never interpose on (or get
// resolved to) the host library's own exported functions of the same names.
#include <string>
#include <vector>

#include "base/HostFunctionList.h"

#define QUILLON_DECLARE_HOST_POINTER(result, name, params)                                    \
  typedef result(*name##_t) params;                                                         \
  extern name##_t name __attribute__((visibility("hidden")));
QUILLON_HOST_FUNCTIONS(QUILLON_DECLARE_HOST_POINTER)
QUILLON_OPTIONAL_HOST_FUNCTIONS(QUILLON_DECLARE_HOST_POINTER)
#undef QUILLON_DECLARE_HOST_POINTER

// Takes the simulator library the process has loaded already, whatever its
// file name and however it was loaded (V-REP's libv_rep.so, CoppeliaSim's
// libcoppeliaSim.so or libcoppeliaSimHeadless.so, by path or by bare name):
// the one at knownPath when that is given (the path a host hands to a
// plug-in it loads on demand) and loaded, else the first loaded library that
// defines the host API. Only when none is loaded, it loads libv_rep.so (or
// else libcoppeliaSim.so) from the folder of the running executable. False
// when there is none.
bool loadHostLibrary(const char* knownPath = nullptr);
// The file of the library taken, and whether the process had it loaded
// before (rather than the plug-in loading it).
const std::string& hostLibraryPath();
bool hostLibraryWasLoaded();
// Looks every function up; prints "Could not find function <name>" at the first
// missing one and returns false. The optional functions are bound when found.
bool bindHostFunctions();
// The optional functions found, and those not found, in list order.
std::vector<std::string> optionalHostFunctions(bool found);
// An integer parameter of the host, through the newest function it has.
int getHostIntParameter(int parameter, int* value);
// Clears the pointers and lets go of the library (unloading it only when
// the plug-in loaded it).
void unloadHostLibrary();

/*
 * Opens the host library that lies beside the running executable and fills one global function
 * pointer per entry of the host function list. loadHostLibrary must succeed before
 * bindHostFunctions can; unloadHostLibrary undoes both. A bind that fails midway leaves the
 * pointers already found set until the unload clears them.
 */
#include "base/HostApi.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <iostream>
#include <string>

#define QUILLON_DEFINE_HOST_POINTER(result, name, params) name##_t name = nullptr;
QUILLON_HOST_FUNCTIONS(QUILLON_DEFINE_HOST_POINTER)
#undef QUILLON_DEFINE_HOST_POINTER

namespace {
void* hostLibrary = nullptr;

std::string executableFolder() {
  char path[PATH_MAX];
  // readlink writes no terminating null, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return std::string();
  std::string exe(path, static_cast<size_t>(n));
  std::string::size_type slash = exe.rfind('/');
  // For example, /opt/sim/host gives /opt/sim, without the trailing slash.
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}
}  // namespace

bool loadHostLibrary() {
  std::string path = executableFolder() + "/libv_rep.so";
  hostLibrary = dlopen(path.c_str(), RTLD_LAZY);
  return hostLibrary != nullptr;
}

bool bindHostFunctions() {
  if (hostLibrary == nullptr) return false;
#define QUILLON_BIND_HOST_POINTER(result, fname, params)                           \
  fname = reinterpret_cast<fname##_t>(dlsym(hostLibrary, #fname));                 \
  if (fname == nullptr) {                                                          \
    std::cout << "Could not find function " << #fname << std::endl;                \
    return false;                                                                  \
  }
  QUILLON_HOST_FUNCTIONS(QUILLON_BIND_HOST_POINTER)
#undef QUILLON_BIND_HOST_POINTER
  return true;
}

void unloadHostLibrary() {
#define QUILLON_CLEAR_HOST_POINTER(result, name, params) name = nullptr;
  QUILLON_HOST_FUNCTIONS(QUILLON_CLEAR_HOST_POINTER)
#undef QUILLON_CLEAR_HOST_POINTER
  if (hostLibrary != nullptr) {
    // Closed only after the pointers are cleared, so that none still refers to unloaded code.
    dlclose(hostLibrary);
    hostLibrary = nullptr;
  }
}

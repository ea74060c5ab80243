/*
 * Finds the simulator's library in the process, or loads it, and fills one global pointer per host
 * function from it. loadHostLibrary must succeed first, since it leaves the handle in which
 * bindHostFunctions looks the names up; calls through the pointers come after that.
 * unloadHostLibrary undoes both steps. The handle, its path and the loaded-before flag are plain
 * globals without a lock, set together by take.
 */
#include "base/HostApi.h"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <unistd.h>

#include <cstring>
#include <iostream>

#define QUILLON_DEFINE_HOST_POINTER(result, name, params) name##_t name = nullptr;
QUILLON_HOST_FUNCTIONS(QUILLON_DEFINE_HOST_POINTER)
QUILLON_OPTIONAL_HOST_FUNCTIONS(QUILLON_DEFINE_HOST_POINTER)
#undef QUILLON_DEFINE_HOST_POINTER

namespace {
void* hostLibrary = nullptr;
std::string libraryPath;
bool wasLoaded = false;

// A function that every host library defines, by which it is told from the
// other libraries of the process.
const char markerFunction[] = "simGetIntegerParameter";

std::string executableFolder() {
  char path[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return std::string();
  std::string exe(path, static_cast<size_t>(n));
  std::string::size_type slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

// A handle on the library at path when the process has it loaded already
// and it defines the host API itself (not merely through a library it
// needs); null otherwise. Nothing is loaded.
void* loadedHostLibrary(const char* path) {
  void* handle = dlopen(path, RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return nullptr;
  // dlsym on a handle also searches the libraries it depends on, so a library linked against the
  // host would yield the marker too. Comparing the file that defines the marker with the handle's
  // own file rejects it.
  void* marker = dlsym(handle, markerFunction);
  Dl_info info;
  struct link_map* map = nullptr;
  if (marker != nullptr && dladdr(marker, &info) != 0 && dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 &&
      map != nullptr && info.dli_fname != nullptr && std::strcmp(info.dli_fname, map->l_name) == 0)
    return handle;
  // RTLD_NOLOAD still adds a reference to a loaded library; a rejected one gives it back here, an
  // accepted one keeps it until unloadHostLibrary.
  dlclose(handle);
  return nullptr;
}

int collectName(struct dl_phdr_info* info, size_t, void* names) {
  // The main program is listed with an empty name and is skipped.
  if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
    static_cast<std::vector<std::string>*>(names)->push_back(info->dlpi_name);
  return 0;
}

bool take(void* handle, const std::string& path, bool loadedBefore) {
  hostLibrary = handle;
  libraryPath = path;
  wasLoaded = loadedBefore;
  return true;
}
}  // namespace

bool loadHostLibrary(const char* knownPath) {
  if (knownPath != nullptr && knownPath[0] != '\0') {
    if (void* handle = loadedHostLibrary(knownPath)) return take(handle, knownPath, true);
  }
  std::vector<std::string> loaded;
  dl_iterate_phdr(collectName, &loaded);
  for (const std::string& name : loaded) {
    if (void* handle = loadedHostLibrary(name.c_str())) return take(handle, name, true);
  }
  const std::string folder = executableFolder();
  for (const char* file : {"/libv_rep.so", "/libcoppeliaSim.so"}) {
    const std::string path = folder + file;
    if (void* handle = dlopen(path.c_str(), RTLD_LAZY)) return take(handle, path, false);
  }
  return false;
}

const std::string& hostLibraryPath() { return libraryPath; }

bool hostLibraryWasLoaded() { return wasLoaded; }

bool bindHostFunctions() {
  if (hostLibrary == nullptr) return false;
// A missing name returns at once; the pointers bound before it stay set until unloadHostLibrary
// clears them.
#define QUILLON_BIND_HOST_POINTER(result, fname, params)                           \
  fname = reinterpret_cast<fname##_t>(dlsym(hostLibrary, #fname));                 \
  if (fname == nullptr) {                                                          \
    std::cout << "Could not find function " << #fname << std::endl;                \
    return false;                                                                  \
  }
  QUILLON_HOST_FUNCTIONS(QUILLON_BIND_HOST_POINTER)
#undef QUILLON_BIND_HOST_POINTER
#define QUILLON_BIND_OPTIONAL_POINTER(result, fname, params) \
  fname = reinterpret_cast<fname##_t>(dlsym(hostLibrary, #fname));
  QUILLON_OPTIONAL_HOST_FUNCTIONS(QUILLON_BIND_OPTIONAL_POINTER)
#undef QUILLON_BIND_OPTIONAL_POINTER
  return true;
}

std::vector<std::string> optionalHostFunctions(bool found) {
  std::vector<std::string> names;
// With found false the test picks the null pointers, so before binding every optional name is
// listed as not found.
#define QUILLON_LIST_OPTIONAL(result, fname, params) \
  if ((fname != nullptr) == found) names.push_back(#fname);
  QUILLON_OPTIONAL_HOST_FUNCTIONS(QUILLON_LIST_OPTIONAL)
#undef QUILLON_LIST_OPTIONAL
  return names;
}

int getHostIntParameter(int parameter, int* value) {
  return simGetInt32Param != nullptr ? simGetInt32Param(parameter, value) : simGetIntegerParameter(parameter, value);
}

void unloadHostLibrary() {
#define QUILLON_CLEAR_HOST_POINTER(result, name, params) name = nullptr;
  QUILLON_HOST_FUNCTIONS(QUILLON_CLEAR_HOST_POINTER)
  QUILLON_OPTIONAL_HOST_FUNCTIONS(QUILLON_CLEAR_HOST_POINTER)
#undef QUILLON_CLEAR_HOST_POINTER
  if (hostLibrary != nullptr) {
    // Drops the one reference loadHostLibrary took; a library that others still hold stays loaded.
    dlclose(hostLibrary);
    hostLibrary = nullptr;
  }
  libraryPath.clear();
  wasLoaded = false;
}

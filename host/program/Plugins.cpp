/*
 * Finds plug-in libraries in a folder, loads and starts them, relays host messages to them and
 * ends them. Paths from findPlugins or named by the caller go to load, which records a library in
 * plugins_ only once it has started. message and end work from that record alone, in the order of
 * loading.
 */
#include "host/program/Plugins.h"

#include <dirent.h>
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace qhost {

namespace {
const char kPrefix[] = "libv_repExt";
const char kSuffix[] = ".so";

// Cuts off the 11-character prefix and the 3-character suffix, so "a/libv_repExtDemo.so" gives
// "Demo". A file named in another way keeps its whole file name.
std::string pluginName(const std::string& path) {
  std::string file = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  size_t prefix = sizeof(kPrefix) - 1, suffix = sizeof(kSuffix) - 1;
  if (file.size() > prefix + suffix && file.compare(0, prefix, kPrefix) == 0 &&
      file.compare(file.size() - suffix, suffix, kSuffix) == 0)
    return file.substr(prefix, file.size() - prefix - suffix);
  return file;
}
}  // namespace

std::string executableFolder() {
  char path[PATH_MAX];
  // readlink writes no terminating zero, so the string below is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return ".";
  std::string exe(path, static_cast<size_t>(n));
  size_t slash = exe.rfind('/');
  return slash == std::string::npos ? "." : exe.substr(0, slash);
}

std::vector<std::string> findPlugins(const std::string& folder) {
  std::vector<std::string> found;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return found;
  size_t prefix = sizeof(kPrefix) - 1, suffix = sizeof(kSuffix) - 1;
  while (dirent* entry = readdir(dir)) {
    std::string file = entry->d_name;
    // The strict size comparison leaves out a bare "libv_repExt.so", whose plug-in name would be
    // empty.
    if (file.size() > prefix + suffix && file.compare(0, prefix, kPrefix) == 0 &&
        file.compare(file.size() - suffix, suffix, kSuffix) == 0)
      found.push_back(folder + "/" + file);
  }
  closedir(dir);
  // readdir promises no order; sorting makes the plug-ins start in the same order on each run.
  std::sort(found.begin(), found.end());
  return found;
}

Plugins::~Plugins() { end(); }

void Plugins::load(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    std::string name = pluginName(path);
    // A bare file name would make dlopen search the library path, not the current folder.
    std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW makes an unresolved function fail here instead of at its first call in mid-run;
    // RTLD_LOCAL keeps one plug-in's symbols from resolving another's.
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      std::fprintf(stderr, "quillon-host: cannot load plug-in '%s': %s\n", path.c_str(), dlerror());
      continue;
    }
    // dlopen hands back the same library for a second path to it; V-REP starts each plug-in once.
    bool loadedAlready = std::any_of(plugins_.begin(), plugins_.end(),
                                     [library](const Plugin& p) { return p.library == library; });
    if (loadedAlready) {
      std::fprintf(stderr, "quillon-host: plug-in '%s' is loaded already; not started again\n", path.c_str());
      // Gives back only the extra reference from this dlopen; the running plug-in stays mapped.
      dlclose(library);
      continue;
    }
    StartFunction start = reinterpret_cast<StartFunction>(dlsym(library, "v_repStart"));
    EndFunction endFunction = reinterpret_cast<EndFunction>(dlsym(library, "v_repEnd"));
    MessageFunction messageFunction = reinterpret_cast<MessageFunction>(dlsym(library, "v_repMessage"));
    // message and end call these pointers unchecked, so a library that lacks one must not get into
    // plugins_.
    if (start == nullptr || endFunction == nullptr || messageFunction == nullptr) {
      std::fprintf(stderr, "quillon-host: '%s' is not a plug-in (v_repStart, v_repEnd or v_repMessage missing)\n",
                   path.c_str());
      dlclose(library);
      continue;
    }
    std::fflush(stdout);
    if (start(nullptr, 0) == 0) {
      std::fflush(stdout);
      std::fprintf(stderr, "quillon-host: plug-in '%s' refused to start; unloaded\n", name.c_str());
      dlclose(library);
      continue;
    }
    std::fflush(stdout);
    std::fprintf(stderr, "quillon-host: plug-in '%s' started (%s)\n", name.c_str(), path.c_str());
    plugins_.push_back({name, library, endFunction, messageFunction});
  }
}

void Plugins::message(int number, int aux0) {
  for (const Plugin& p : plugins_) {
    // Fresh arrays for each plug-in, so nothing that one writes into them reaches the next.
    int aux[4] = {aux0, 0, 0, 0};
    int reply[4] = {-1, -1, -1, -1};
    p.message(number, aux, nullptr, reply);
  }
}

void Plugins::end() {
  std::vector<Plugin> ending;
  // Emptying plugins_ first leaves a second call nothing to do, as when the destructor runs after
  // an explicit end.
  ending.swap(plugins_);
  for (const Plugin& p : ending) {
    p.end();
    std::fflush(stdout);
#ifndef __SANITIZE_ADDRESS__
    dlclose(p.library);
#else
    // Kept mapped to the end under AddressSanitizer: the leak check at exit
    // would see what the plug-in's globals keep as lost, and could not name
    // the plug-in's frames.
#endif
    std::fprintf(stderr, "quillon-host: plug-in '%s' ended\n", p.name.c_str());
  }
}

}  // namespace qhost

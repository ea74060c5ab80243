/*
 * Finds plug-in libraries, starts them and relays messages to them until they are ended. A library
 * enters the plug-in list only after its entry points were found and its start function returned
 * non-zero, so messages and end calls reach started plug-ins only. Two kinds share the list: those
 * loaded at start-up, which can answer a message through reply data, and those loaded on demand,
 * told apart by a non-null simMsg. Ending takes plug-ins off the list first, then calls their end
 * function and unmaps them.
 */
#include "host/program/Plugins.h"

#include <dirent.h>
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "base/HostFunctionList.h"

#define QHOST_DECLARE_IMPORT(result, name, params) extern "C" result name params;
QUILLON_HOST_FUNCTIONS(QHOST_DECLARE_IMPORT)
#undef QHOST_DECLARE_IMPORT

namespace qhost {

namespace {
const char kVrepPrefix[] = "libv_repExt";
const char kSimPrefix[] = "libsimExt";
const char kSuffix[] = ".so";

// The size test demands at least one character between prefix and suffix, which also keeps the
// look at the character after the prefix within the name. "libv_repExtFoo.so" passes;
// "libv_repExt.so" and "libv_repExt_Foo.so" do not.
bool hasPrefix(const std::string& file, const char* prefix) {
  const std::string p(prefix), suffix(kSuffix);
  return file.size() > p.size() + suffix.size() && file.compare(0, p.size(), p) == 0 &&
         file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0 && file[p.size()] != '_';
}

std::string fileOf(const std::string& path) {
  return path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
}

// Strips folder, prefix and suffix: "dir/libsimExtFoo.so" gives "Foo". The suffix counts as sizeof
// - 1 = 3 characters because sizeof includes the terminating zero. A file matching neither prefix
// keeps its whole file name.
std::string pluginName(const std::string& path) {
  const std::string file = fileOf(path);
  for (const char* prefix : {kVrepPrefix, kSimPrefix}) {
    if (hasPrefix(file, prefix)) {
      const size_t p = std::string(prefix).size();
      return file.substr(p, file.size() - p - (sizeof(kSuffix) - 1));
    }
  }
  return file;
}

template <class F>
F lookUp(void* library, const char* name) {
  return reinterpret_cast<F>(dlsym(library, name));
}

// The file of the simulator library this program runs on.
std::string simulatorLibraryPath() {
  Dl_info info;
  // dladdr names the file that holds a given address, so the address of a host function leads to
  // the library that defines it.
  if (dladdr(reinterpret_cast<void*>(&simGetIntegerParameter), &info) == 0 || info.dli_fname == nullptr)
    return std::string();
  return info.dli_fname;
}
}  // namespace

bool profileNamed(const std::string& name, Profile& profile) {
  if (name == "vrep-3.6") {
    profile = Profile{name, false, false};
  } else if (name == "coppeliasim-4.4") {
    profile = Profile{name, true, false};
  } else if (name == "coppeliasim-4.6") {
    profile = Profile{name, true, true};
  } else {
    return false;
  }
  return true;
}

std::string executableFolder() {
  char path[PATH_MAX];
  // readlink writes no terminating zero, so the string below is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return ".";
  std::string exe(path, static_cast<size_t>(n));
  size_t slash = exe.rfind('/');
  return slash == std::string::npos ? "." : exe.substr(0, slash);
}

std::vector<std::string> findPlugins(const std::string& folder, const Profile& profile) {
  std::vector<std::string> found;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return found;
  while (dirent* entry = readdir(dir)) {
    std::string file = entry->d_name;
    if (hasPrefix(file, kVrepPrefix) || (profile.coppeliaSim && hasPrefix(file, kSimPrefix)))
      found.push_back(folder + "/" + file);
  }
  closedir(dir);
  // readdir promises no order; sorting makes the load order, and with it the message order, the
  // same on each run.
  std::sort(found.begin(), found.end());
  return found;
}

Plugins::~Plugins() { end(); }

void Plugins::load(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    std::string name = pluginName(path);
    // A bare file name would make dlopen search the library path, not the current folder.
    std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      std::fprintf(stderr, "quillon-host: cannot load plug-in '%s': %s\n", path.c_str(), dlerror());
      continue;
    }
    // dlopen hands back the same library for a second path to it; the simulators start each plug-in once.
    bool loadedAlready = std::any_of(plugins_.begin(), plugins_.end(),
                                     [library](const Plugin& p) { return p.library == library; });
    if (loadedAlready) {
      std::fprintf(stderr, "quillon-host: plug-in '%s' is loaded already; not started again\n", path.c_str());
      // Each successful dlopen adds a reference, so this gives back only the extra one and the
      // running plug-in stays mapped.
      dlclose(library);
      continue;
    }
    StartFunction start = nullptr;
    EndFunction endFunction = nullptr;
    MessageFunction messageFunction = nullptr;
    // CoppeliaSim looks its own names up first and takes V-REP's when they are absent.
    if (profile_.coppeliaSim) {
      start = lookUp<StartFunction>(library, "simStart");
      endFunction = lookUp<EndFunction>(library, "simEnd");
      messageFunction = lookUp<MessageFunction>(library, "simMessage");
    }
    // The three entry points are taken as a set. If just one of the newer names is missing, all
    // three are looked up again under the older names, so a plug-in never runs with a mixture.
    if (start == nullptr || endFunction == nullptr || messageFunction == nullptr) {
      start = lookUp<StartFunction>(library, "v_repStart");
      endFunction = lookUp<EndFunction>(library, "v_repEnd");
      messageFunction = lookUp<MessageFunction>(library, "v_repMessage");
    }
    if (start == nullptr || endFunction == nullptr || messageFunction == nullptr) {
      std::fprintf(stderr, "quillon-host: '%s' is not a plug-in (v_repStart, v_repEnd or v_repMessage missing)\n",
                   path.c_str());
      dlclose(library);
      continue;
    }
    // Standard output is buffered and standard error is not, so flushing around the start call
    // keeps the plug-in's own output in sequence with the host's reports.
    std::fflush(stdout);
    // Zero means the plug-in declined. It is unloaded without its end function being called, since
    // it never started.
    if (start(nullptr, 0) == 0) {
      std::fflush(stdout);
      std::fprintf(stderr, "quillon-host: plug-in '%s' refused to start; unloaded\n", name.c_str());
      dlclose(library);
      continue;
    }
    std::fflush(stdout);
    std::fprintf(stderr, "quillon-host: plug-in '%s' started (%s)\n", name.c_str(), path.c_str());
    plugins_.push_back({name, library, endFunction, messageFunction, nullptr});
  }
}

void Plugins::loadOnDemand(const std::string& name) {
  struct SimInit {
    const char* pluginName;
    const char* coppeliaSimLibPath;
  };
  typedef int (*SimInitFunction)(SimInit*);
  // The name is given without "sim": "Foo" loads libsimFoo.so and is listed as "simFoo".
  const std::string path = executableFolder() + "/libsim" + name + ".so";
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "quillon-host: cannot load plug-in '%s': %s\n", path.c_str(), dlerror());
    return;
  }
  SimInitFunction init = lookUp<SimInitFunction>(library, "simInit");
  EndFunction cleanup = lookUp<EndFunction>(library, "simCleanup");
  SimMsgFunction msg = lookUp<SimMsgFunction>(library, "simMsg");
  if (init == nullptr || cleanup == nullptr || msg == nullptr) {
    std::fprintf(stderr, "quillon-host: '%s' cannot be loaded on demand (simInit, simCleanup or simMsg missing)\n",
                 path.c_str());
    dlclose(library);
    return;
  }
  // The init structure holds bare pointers into these two strings, so they are named variables
  // that live until the init call has returned.
  const std::string libraryPath = simulatorLibraryPath();
  const std::string pluginName = "sim" + name;
  SimInit info = {pluginName.c_str(), libraryPath.c_str()};
  std::fflush(stdout);
  if (init(&info) == 0) {
    std::fflush(stdout);
    std::fprintf(stderr, "quillon-host: plug-in '%s' refused to start; unloaded\n", pluginName.c_str());
    dlclose(library);
    return;
  }
  std::fflush(stdout);
  std::fprintf(stderr, "quillon-host: plug-in '%s' started on demand (%s)\n", pluginName.c_str(), path.c_str());
  plugins_.push_back({pluginName, library, cleanup, nullptr, msg});
}

// Every plug-in gets the message even after one has asked to hold, as the loop does not stop
// early. Plug-ins loaded on demand are only notified: their branch continues before the reply
// check, so they cannot hold a pass.
bool Plugins::message(int number, int aux0) {
  bool held = false;
  for (const Plugin& p : plugins_) {
    // Built anew for each plug-in, so that what one writes into the auxiliary integers does not
    // reach the next.
    int aux[4] = {aux0, 0, 0, 0};
    if (p.simMsg != nullptr) {
      SimMessage m = {number, aux, nullptr};
      p.simMsg(&m);
      continue;
    }
    // -1 stands for "not answered". Any other first value counts as an answer, 0 included.
    int reply[4] = {-1, -1, -1, -1};
    const bool noReply = profile_.noReplyForPasses && (number == 269 || number == 285 || number == 286);
    void* answer = p.message(number, aux, nullptr, noReply ? nullptr : reply);
    // What a plug-in hands back is the host's to release.
    delete[] static_cast<char*>(answer);
    if (!noReply && reply[0] != -1) held = true;
  }
  return held;
}

// The end function lies in the library's own code, so it must run before dlclose. The caller
// passes a copy already taken off the list.
void Plugins::unload(const Plugin& p) {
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

// Collects first and ends afterwards, so the list no longer holds these plug-ins while their
// cleanup runs. erase returns the next valid position, which is why only the other branch advances
// the iterator.
void Plugins::endOnDemand() {
  std::vector<Plugin> ending;
  for (auto it = plugins_.begin(); it != plugins_.end();) {
    if (it->simMsg != nullptr) {
      ending.push_back(*it);
      it = plugins_.erase(it);
    } else {
      ++it;
    }
  }
  for (const Plugin& p : ending) unload(p);
}

void Plugins::end() {
  std::vector<Plugin> ending;
  // The swap leaves the list empty before the first end function runs, so a second call, such as
  // the destructor's after an explicit end, finds nothing to do.
  ending.swap(plugins_);
  for (const Plugin& p : ending) unload(p);
}

}  // namespace qhost

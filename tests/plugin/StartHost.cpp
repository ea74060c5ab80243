// A host for the plug-in's start in the simulators' settings: it loads a
// simulator library first (argv[1]: a path, or a bare name that dlopen finds
// through LD_LIBRARY_PATH, as CoppeliaSim's launcher has it), RTLD_LOCAL so
// that only a look-up in that library finds it, names its own threads to the
// library, then loads the plug-in (argv[2]) and starts it: with v_repStart on
// a UI thread of its own, or (argv[3] "simInit") with simInit and the
// library's path on the simulation thread, as CoppeliaSim 4.6 does for a
// plug-in loaded on demand. The main thread is the simulation thread and
// sends a few messages; then the plug-in is ended where it was started.
// What it sees goes to stdout ("start host: ...").
#include <dlfcn.h>

#include <cstring>
#include <future>
#include <iostream>
#include <string>
#include <thread>

namespace {
typedef unsigned char (*StartFunction)(void*, int);
typedef void (*EndFunction)();
typedef void* (*MessageFunction)(int, int*, void*, int*);
struct SimInit {
  const char* pluginName;
  const char* coppeliaSimLibPath;
};
typedef int (*SimInitFunction)(SimInit*);
typedef void (*ControlFunction)();
typedef int (*MenuItemFunction)(const std::string&, std::string&);

void say(const std::string& line) { std::cout << ("start host: " + line + "\n") << std::flush; }

template <class F>
F symbol(void* library, const char* name) {
  return reinterpret_cast<F>(dlsym(library, name));
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: quillon-start-host <simulator library> <plug-in> [simInit]" << std::endl;
    return 2;
  }
  void* simulator = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (simulator == nullptr) {
    std::cerr << dlerror() << std::endl;
    return 2;
  }
  // The stand-in library's control interface (host/Control.h), by its C++ names.
  ControlFunction uiThread = symbol<ControlFunction>(simulator, "_ZN5qhost11setUiThreadEv");
  ControlFunction simulationThread = symbol<ControlFunction>(simulator, "_ZN5qhost19setSimulationThreadEv");
  MenuItemFunction menuItem = symbol<MenuItemFunction>(
      simulator, "_ZN5qhost15menuItemByLabelERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERS5_");
  Dl_info info;
  if (uiThread == nullptr || simulationThread == nullptr || menuItem == nullptr ||
      dladdr(reinterpret_cast<void*>(uiThread), &info) == 0) {
    std::cerr << "not the stand-in library" << std::endl;
    return 2;
  }
  const std::string libraryPath = info.dli_fname;
  simulationThread();

  void* plugin = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
  if (plugin == nullptr) {
    std::cerr << dlerror() << std::endl;
    return 2;
  }
  const bool onDemand = argc > 3 && std::strcmp(argv[3], "simInit") == 0;
  StartFunction start = symbol<StartFunction>(plugin, "v_repStart");
  SimInitFunction init = symbol<SimInitFunction>(plugin, "simInit");
  EndFunction end = symbol<EndFunction>(plugin, onDemand ? "simCleanup" : "v_repEnd");
  MessageFunction message = symbol<MessageFunction>(plugin, "v_repMessage");
  if (start == nullptr || init == nullptr || end == nullptr || message == nullptr) {
    std::cerr << "entry points missing" << std::endl;
    return 2;
  }

  int result = 0;
  std::promise<void> ending;
  std::promise<int> started;
  std::thread ui;
  if (onDemand) {
    SimInit given = {"simQuillon", libraryPath.c_str()};
    result = init(&given);
  } else {
    ui = std::thread([&] {
      uiThread();
      started.set_value(start(nullptr, 0));
      ending.get_future().wait();
      end();
    });
    result = started.get_future().get();
  }
  say("start result " + std::to_string(result));
  if (result != 0) {
    for (int number : {269, 293, 285, 298, 286}) {
      int aux[4] = {0, 0, 0, 0};
      int reply[4] = {-1, -1, -1, -1};
      void* answer = message(number, aux, nullptr, reply);
      say("message " + std::to_string(number) + " answered " + (answer == nullptr ? "null" : "non-null"));
    }
    std::string error;
    say(std::string("menu item Add Robot RTC ") + (menuItem("Add Robot RTC", error) >= 0 ? "there" : "missing"));
  }
  // Only the library this host loaded is there: the plug-in loaded no other.
  for (const char* other : {"libv_rep.so", "libcoppeliaSim.so", "libcoppeliaSimHeadless.so"}) {
    void* loaded = dlopen(other, RTLD_LAZY | RTLD_NOLOAD);
    if (loaded == nullptr) continue;
    Dl_info where;
    const bool same = dladdr(dlsym(loaded, "simGetIntegerParameter"), &where) != 0 && where.dli_fname == libraryPath;
    if (!same) say(std::string("another simulator library is loaded: ") + other);
    dlclose(loaded);
  }
  if (onDemand) {
    if (result != 0) end();
  } else {
    ending.set_value();
    ui.join();
  }
  say("ended");
  return 0;
}

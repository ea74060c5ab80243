// A minimal host for start-up tests: loads the plug-in given as argv[1],
// starts it, sends the messages given as further arguments and ends it.
// It reports what it sees on stdout ("test host: ...").
#include <dirent.h>
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>

namespace {
// These types must match the plug-in's entry points exactly: dlsym returns a bare pointer, so the
// compiler cannot notice a difference.
typedef unsigned char (*StartFunction)(void*, int);
typedef void (*EndFunction)();
typedef void* (*MessageFunction)(int, int*, void*, int*);

std::string ownFolder() {
  char path[PATH_MAX];
  // readlink does not terminate the path, so the string is built from the returned length. A
  // failure gives an empty folder.
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return std::string();
  std::string exe(path, static_cast<size_t>(n));
  return exe.substr(0, exe.rfind('/'));
}

int threadCount() {
  int count = 0;
  // Linux keeps one entry per thread here, besides "." and "..", which are skipped. The count is 0
  // if the folder cannot be opened.
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks)) {
      if (entry->d_name[0] != '.') ++count;
    }
    closedir(tasks);
  }
  return count;
}

bool hostLibraryLoaded() {
  std::string path = ownFolder() + "/libv_rep.so";
  // RTLD_NOLOAD yields a handle only if the library is already in the process, so asking does not
  // load it. The handle counts as a reference, which dlclose gives back.
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}
void say(const std::string& line) { std::cout << (line + "\n") << std::flush; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: quillon-test-host <plug-in> [message...]" << std::endl;
    return 2;
  }
  void* plugin = dlopen(argv[1], RTLD_LAZY);
  if (plugin == nullptr) {
    std::cerr << dlerror() << std::endl;
    return 2;
  }
  StartFunction start = reinterpret_cast<StartFunction>(dlsym(plugin, "v_repStart"));
  EndFunction end = reinterpret_cast<EndFunction>(dlsym(plugin, "v_repEnd"));
  MessageFunction message = reinterpret_cast<MessageFunction>(dlsym(plugin, "v_repMessage"));
  // Exit code 2 stands for a host that could not begin; a start the plug-in refuses still ends
  // with 0, and its result is told by the printed line.
  if (start == nullptr || end == nullptr || message == nullptr) {
    std::cerr << "entry points missing" << std::endl;
    return 2;
  }
  int result = start(nullptr, 0);
  // Each line in one write: the plug-in's runner thread prints meanwhile.
  say("test host: start result " + std::to_string(result));
  say(std::string("test host: host library loaded ") + (hostLibraryLoaded() ? "yes" : "no"));
  say("test host: threads " + std::to_string(threadCount()));
  // After a refused start neither messages nor v_repEnd are called.
  if (result == 1) {
    for (int i = 2; i < argc; ++i) {
      int aux[4] = {0, 0, 0, 0};
      int reply[4] = {0, 0, 0, 0};
      // An argument that does not begin with a number is sent as message 0.
      void* answer = message(std::atoi(argv[i]), aux, nullptr, reply);
      say(std::string("test host: message ") + argv[i] + " answered " + (answer == nullptr ? "null" : "non-null"));
    }
    end();
    say("test host: ended");
  }
  return 0;
}

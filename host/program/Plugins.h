#pragma once
// Plug-in libraries as V-REP handles them: loaded, started, sent every message, ended.
#include <string>
#include <vector>

namespace qhost {

// The plug-in files in a folder: every libv_repExt*.so, sorted by name.
std::vector<std::string> findPlugins(const std::string& folder);
// The folder of the running executable.
std::string executableFolder();

class Plugins {
 public:
  Plugins() = default;
  Plugins(const Plugins&) = delete;
  Plugins& operator=(const Plugins&) = delete;
  ~Plugins();

  // Loads and starts each plug-in; failures are reported and the plug-in left out.
  void load(const std::vector<std::string>& paths);
  // Sends a message to every started plug-in; auxiliary integer 0 set to aux0.
  void message(int number, int aux0 = 0);
  // Ends every plug-in (v_repEnd) and unloads it.
  void end();
  std::size_t count() const { return plugins_.size(); }

 private:
  typedef unsigned char (*StartFunction)(void*, int);
  typedef void (*EndFunction)();
  typedef void* (*MessageFunction)(int, int*, void*, int*);
  struct Plugin {
    std::string name;
    void* library;
    EndFunction end;
    MessageFunction message;
  };
  std::vector<Plugin> plugins_;
};

}  // namespace qhost

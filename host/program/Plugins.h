#pragma once
// Plug-in libraries as the simulators handle them: found, loaded, started,
// sent every message, ended. Which files are plug-ins, which entry points are
// looked up and how the reply data is passed depend on the simulator the
// host stands in for (its profile).
#include <string>
#include <vector>

namespace qhost {

struct Profile {
  std::string name;       // "vrep-3.6", "coppeliasim-4.4" or "coppeliasim-4.6"
  bool coppeliaSim;       // 4.x: libsimExt*.so too, simStart/simEnd/simMessage first
  bool noReplyForPasses;  // 4.6: no reply data for 269, 285 and 286
};

// The profile of that name; false for an unknown one.
bool profileNamed(const std::string& name, Profile& profile);

// The plug-in files in a folder that the profile loads at start-up: every
// libv_repExt<Name>.so (4.x: and libsimExt<Name>.so), no "_" right after the
// prefix, sorted by name.
std::vector<std::string> findPlugins(const std::string& folder, const Profile& profile);
// The folder of the running executable.
std::string executableFolder();

class Plugins {
 public:
  explicit Plugins(const Profile& profile) : profile_(profile) {}
  Plugins(const Plugins&) = delete;
  Plugins& operator=(const Plugins&) = delete;
  ~Plugins();

  // Loads and starts each plug-in (on the calling thread, the UI thread);
  // failures are reported and the plug-in left out.
  void load(const std::vector<std::string>& paths);
  // Loads libsim<name>.so from the program's folder on demand, as a script's
  // loadPlugin does in 4.6, and starts it with simInit (on the calling
  // thread, the simulation thread).
  void loadOnDemand(const std::string& name);
  // Sends a message to every started plug-in; auxiliary integer 0 set to aux0.
  // True when a plug-in set its reply data's first value to other than -1.
  bool message(int number, int aux0 = 0);
  // Ends the plug-ins loaded on demand (simCleanup) and unloads them.
  void endOnDemand();
  // Ends every plug-in and unloads it.
  void end();
  std::size_t count() const { return plugins_.size(); }

 private:
  typedef unsigned char (*StartFunction)(void*, int);
  typedef void (*EndFunction)();
  typedef void* (*MessageFunction)(int, int*, void*, int*);
  struct SimMessage {
    int msgId;
    int* auxData;
    void* auxPointer;
  };
  typedef void (*SimMsgFunction)(SimMessage*);
  struct Plugin {
    std::string name;
    void* library;
    EndFunction end;
    MessageFunction message;  // null for one loaded on demand
    SimMsgFunction simMsg;    // only for one loaded on demand
  };
  void unload(const Plugin& p);

  Profile profile_;
  std::vector<Plugin> plugins_;
};

}  // namespace qhost

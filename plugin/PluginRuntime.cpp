#include "plugin/PluginRuntime.h"

// The component runtime is not part of this build yet: the host events have
// their places in the message flow and do nothing until it lands.
namespace quillon {

void startComponentRuntime() {}
void endComponentRuntime() {}
void startHeldComponents() {}
void stopHeldComponents() {}
void stepHeldComponents(float) {}
void runNextTask() {}

const std::array<SpawnFunction, menuItemCount>& menuSpawnFunctions() {
  static const std::array<SpawnFunction, menuItemCount> spawns = {};
  return spawns;
}

}  // namespace quillon

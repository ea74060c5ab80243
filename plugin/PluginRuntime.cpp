#include "plugin/PluginRuntime.h"

#include "runtime/ManagerRunner.h"
#include "runtime/RTCHolder.h"
#include "runtime/Spawn.h"
#include "service/DEDIRED.h"
#include "service/TaskQueue.h"

void moduleInit(RTC::Manager* manager) { quillon::initializeModule(manager, {DEDIREDInit, "DEDIRED"}); }

namespace quillon {

namespace {
ManagerRunner* runner = nullptr;
}  // namespace

void startComponentRuntime() {
  runner = new ManagerRunner(moduleInit);
  runner->open(0);
}

void endComponentRuntime() {
  // No host message answers a service request from now on, and the manager's
  // shutdown waits for the requests in progress: they fail instead.
  abandonRequests();
  // The references go while the ORB still runs.
  rtcHolder().clear();
  if (runner == nullptr) return;
  runner->end();
  delete runner;
  runner = nullptr;
}

void startHeldComponents() {
  noteRunInProgress(true);
  rtcHolder().startAll();
}

void stopHeldComponents() {
  noteRunInProgress(false);
  rtcHolder().stopAll();
}

void stepHeldComponents(float step) { rtcHolder().stepAll(step); }

void runNextTask() { executeNextTask(); }

const std::array<SpawnFunction, menuItemCount>& menuSpawnFunctions() {
#define QUILLON_SPAWN_FUNCTION(type, init, spawn, ...) spawn,
  static const std::array<SpawnFunction, menuItemCount> spawns = {{QUILLON_COMPONENT_KINDS(QUILLON_SPAWN_FUNCTION)}};
#undef QUILLON_SPAWN_FUNCTION
  return spawns;
}

}  // namespace quillon

#pragma once
// What the host events drive in the component runtime and the service: the
// manager runner, the component holder, the spawns and the task executor.
// Every function runs on the host thread.
#include <array>

#include "plugin/MenuDialogs.h"

namespace RTC {
class Manager;
}

// The module initialisation the plug-in gives its manager runner: the
// component types, the tick-driven context type and DEDIRED, the component
// of the plug-in's service. Runs on the runner's thread.
void moduleInit(RTC::Manager* manager);

namespace quillon {

// Makes and starts the manager runner; returns at once.
void startComponentRuntime();
// Releases the held components and ends the runner; returns once the manager
// is shut down and the runner's thread has finished.
void endComponentRuntime();
// Simulation about to start / ended / one step done. The first two also
// tell the task executor whether a run is in progress.
void startHeldComponents();
void stopHeldComponents();
void stepHeldComponents(float step);
// Runs the host-thread task executor once.
void runNextTask();
// The spawn function of each menu item, in menu order.
const std::array<SpawnFunction, menuItemCount>& menuSpawnFunctions();

}  // namespace quillon

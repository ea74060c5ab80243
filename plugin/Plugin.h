#pragma once
// The plug-in's entry points. Hosts call the start entry point on their UI
// thread and send messages on their simulation thread; CoppeliaSim 4.6 and
// later also load a plug-in on demand through simInit, simMsg and
// simCleanup, all on the simulation thread. Both sets run the same code.
#include "base/Export.h"

QUILLON_EXPORT unsigned char v_repStart(void* reservedPointer, int reservedInt);
QUILLON_EXPORT void v_repEnd();
QUILLON_EXPORT void* v_repMessage(int message, int* auxiliaryData, void* customData, int* replyData);

// As CoppeliaSim 4.6 passes them to a plug-in it loads on demand.
struct SSimInit {
  const char* pluginName;
  const char* coppeliaSimLibPath;
};
struct SSimMsg {
  int msgId;
  int* auxData;
  void* auxPointer;
};

QUILLON_EXPORT int simInit(SSimInit* info);
QUILLON_EXPORT void simCleanup();
QUILLON_EXPORT void simMsg(SSimMsg* message);

namespace quillon {

// Host message numbers the plug-in acts on.
enum HostMessage {
  simulationAboutToStart = 285,
  simulationEnded = 286,
  menuItemSelected = 292,
  refreshDialogs = 293,
  // Once per simulation step, before the step (at the time before it).
  mainScriptAboutToBeCalled = 298,
};

const int programVersionParameter = 1;
const int oldestSupportedVersion = 20604;

}  // namespace quillon

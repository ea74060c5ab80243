#pragma once
// The plug-in's entry points, called by the host on its main thread.
#include "base/Export.h"

QUILLON_EXPORT unsigned char v_repStart(void* reservedPointer, int reservedInt);
QUILLON_EXPORT void v_repEnd();
QUILLON_EXPORT void* v_repMessage(int message, int* auxiliaryData, void* customData, int* replyData);

namespace quillon {

// Host message numbers the plug-in acts on.
enum HostMessage {
  simulationAboutToStart = 285,
  simulationEnded = 286,
  menuItemSelected = 292,
  refreshDialogs = 293,
  simulationStepDone = 298,
};

const int programVersionParameter = 1;
const int oldestSupportedVersion = 20604;

}  // namespace quillon

// A plug-in for testing the host program: it logs every message it receives on
// standard output (one line each) and exercises the C API from its menu.
//   "Probe Ask"    opens an input dialog; when confirmed, prints "input <text>"
//                  and the results of releasing the input buffer (twice).
//   "Probe Start"  calls simStartSimulation, as an outside request would.
//   "Probe Stop"   calls simStopSimulation.
// With QHOST_PROBE_REFUSE=1 in the environment it refuses to start.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/HostFunctionList.h"
#include "host/Control.h"

#define PROBE_DECLARE_IMPORT(result, name, params) extern "C" result name params;
QUILLON_HOST_FUNCTIONS(PROBE_DECLARE_IMPORT)
#undef PROBE_DECLARE_IMPORT

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
int askItem = -1, startItem = -1, stopItem = -1;
int dialog = -1;
}  // namespace

PROBE_EXPORT unsigned char v_repStart(void*, int) {
  const char* refuse = std::getenv("QHOST_PROBE_REFUSE");
  if (refuse != nullptr && std::strcmp(refuse, "1") == 0) {
    std::printf("probe refuses\n");
    return 0;
  }
  int version = 0;
  simGetIntegerParameter(1, &version);
  int items[3] = {-1, -1, -1};
  simAddModuleMenuEntry("Probe", 3, items);
  simSetModuleMenuItemState(items[0], 1, "Probe Ask");
  simSetModuleMenuItemState(items[1], 1, "Probe Start");
  simSetModuleMenuItemState(items[2], 1, "Probe Stop");
  askItem = items[0];
  startItem = items[1];
  stopItem = items[2];
  std::printf("start version=%d step=%g\n", version, simGetSimulationTimeStep());
  return 1;
}

PROBE_EXPORT void v_repEnd() { std::printf("end outstanding=%zu\n", qhost::outstandingBuffers()); }

PROBE_EXPORT void* v_repMessage(int message, int* auxiliaryData, void*, int*) {
  switch (message) {
    case 292:
      std::printf("msg 292 item=%d\n", auxiliaryData[0]);
      if (auxiliaryData[0] == askItem) {
        dialog = simDisplayDialog("Probe", "Type something", 1, "", nullptr, nullptr, nullptr);
        std::printf("dialog %d\n", dialog);
      } else if (auxiliaryData[0] == startItem) {
        std::printf("start request -> %d\n", simStartSimulation());
      } else if (auxiliaryData[0] == stopItem) {
        std::printf("stop request -> %d\n", simStopSimulation());
      }
      break;
    case 293:
      std::printf("msg 293\n");
      if (dialog >= 0) {
        int result = simGetDialogResult(dialog);
        if (result == 2) {
          std::printf("cancelled %d\n", dialog);
          dialog = -1;
        } else if (result == 1) {
          char* input = simGetDialogInput(dialog);
          std::printf("input %s\n", input);
          int first = simReleaseBuffer(input);
          int second = simReleaseBuffer(input);
          std::printf("release %d %d\n", first, second);
          dialog = -1;
        }
      }
      break;
    case 298:
      std::printf("msg 298 time=%.4f\n", simGetSimulationTime());
      break;
    default:
      std::printf("msg %d\n", message);
      break;
  }
  return nullptr;
}

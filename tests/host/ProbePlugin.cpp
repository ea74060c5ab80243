// A plug-in for testing the host program: it logs every message it receives on
// standard output (one line each) and exercises the C API from its menu.
//   "Probe Ask"    opens an input dialog; when confirmed, prints "input <text>"
//                  and the results of releasing the input buffer (twice).
//   "Probe Start"  calls simStartSimulation, as an outside request would.
//   "Probe Stop"   calls simStopSimulation.
// With QHOST_PROBE_REFUSE=1 in the environment it refuses to start; with
// QHOST_PROBE_HOLD=N it holds the first N passes at 298 (reply data 1); with
// QHOST_PROBE_REPLIES=1 it prints the reply data each message brings
// ("reply 269 null", "reply 298 -1 -1 -1 -1") and, at the first message,
// whether it comes on the thread that started the plug-in.
// Built once as V-REP's plug-in (linked to libv_rep.so, v_rep* entry points)
// and once as CoppeliaSim's (linked to libcoppeliaSim.so, also sim* entry
// points, QHOST_PROBE_COPPELIASIM), which prints which start it was given.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/HostFunctionList.h"
#include "host/Control.h"

#define PROBE_DECLARE_IMPORT(result, name, params) extern "C" result name params;
QUILLON_HOST_FUNCTIONS(PROBE_DECLARE_IMPORT)
#undef PROBE_DECLARE_IMPORT

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
int askItem = -1, startItem = -1, stopItem = -1;
int dialog = -1;
int holdsLeft = 0;
bool showReplies = false;
bool firstMessage = true;
std::thread::id startThread;

int envInt(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? 0 : std::atoi(value);
}
}  // namespace

PROBE_EXPORT unsigned char v_repStart(void*, int) {
  holdsLeft = envInt("QHOST_PROBE_HOLD");
  showReplies = envInt("QHOST_PROBE_REPLIES") == 1;
  startThread = std::this_thread::get_id();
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

PROBE_EXPORT void* v_repMessage(int message, int* auxiliaryData, void*, int* replyData) {
  if (showReplies) {
    if (firstMessage)
      std::printf("messages on the start thread: %s\n", std::this_thread::get_id() == startThread ? "yes" : "no");
    if (replyData == nullptr)
      std::printf("reply %d null\n", message);
    else
      std::printf("reply %d %d %d %d %d\n", message, replyData[0], replyData[1], replyData[2], replyData[3]);
  }
  firstMessage = false;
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
      if (holdsLeft > 0 && replyData != nullptr) {
        --holdsLeft;
        replyData[0] = 1;
        std::printf("hold\n");
      }
      break;
    default:
      std::printf("msg %d\n", message);
      break;
  }
  return nullptr;
}

#ifdef QHOST_PROBE_COPPELIASIM
PROBE_EXPORT unsigned char simStart(void* reservedPointer, int reservedInt) {
  std::printf("started through simStart\n");
  return v_repStart(reservedPointer, reservedInt);
}
PROBE_EXPORT void simEnd() { v_repEnd(); }
PROBE_EXPORT void* simMessage(int message, int* auxiliaryData, void* customData, int* replyData) {
  return v_repMessage(message, auxiliaryData, customData, replyData);
}
#endif

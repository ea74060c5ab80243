#include "plugin/Plugin.h"

#include <atomic>
#include <exception>
#include <string>

#include "base/CachedTime.h"
#include "base/HostApi.h"
#include "base/HostErrorReports.h"
#include "base/HostThread.h"
#include "base/Output.h"
#include "plugin/HostDescription.h"
#include "plugin/MenuDialogs.h"
#include "plugin/PluginRuntime.h"

namespace {

quillon::MenuDialogs& menuDialogs() {
  // Built on first use rather than when the plug-in is loaded.
  static quillon::MenuDialogs dialogs(quillon::menuSpawnFunctions());
  return dialogs;
}

// Set by the start that brought the plug-in up; any later start in the
// process (a start-up load and an on-demand load of the same file, or a load
// after an unload: the middleware's manager comes up once per process) is
// refused without touching anything.
std::atomic<bool> startedOnce(false);
std::atomic<bool> running(false);
bool runtimeStarted = false;
// Menu items the host refused at start, added at its next message.
bool menuItemsPending = false;

// Nothing may leave an entry point; an unexpected failure is reported and the
// host carries on.
void reportFailure(const char* where, const char* what) {
  quillon::printLine(std::string("Quillon: ") + where + " failed: " + what);
}

unsigned char start(const char* libraryPath) {
  if (startedOnce.load()) {
    quillon::printLine("Quillon: the plug-in was started already in this process; this start is refused.");
    return 0;
  }
  if (!loadHostLibrary(libraryPath)) {
    quillon::printText(
        "Error, could not find or correctly load the V-REP library. Cannot start 'Marrowfen' plugin.\n");
    return 0;
  }
  if (!bindHostFunctions()) {
    quillon::printText(
        "Error, could not find all required functions in the V-REP library. Cannot start 'Marrowfen' "
        "plugin.\n");
    unloadHostLibrary();
    return 0;
  }
  int version = 0;
  const bool versionRead = getHostIntParameter(quillon::programVersionParameter, &version) >= 0;
  if (versionRead && version < quillon::oldestSupportedVersion) {
    quillon::printText("Sorry, your V-REP copy is somewhat old. Cannot start 'Marrowfen' plugin.\n");
    unloadHostLibrary();
    return 0;
  }
  // A host may refuse calls made on its UI thread, where the start runs:
  // nothing asked here is needed before the first message, which asks again.
  const std::string simulator =
      versionRead ? quillon::describeSimulator(version) : std::string("a host whose version it could not read");
  quillon::printLine(" - Quillon runs in " + simulator + ", through " + hostLibraryPath() +
                     (hostLibraryWasLoaded() ? "" : " (loaded by the plug-in)"));
  quillon::printLine(quillon::describeOptionalFunctions(optionalHostFunctions(true), optionalHostFunctions(false)));
  menuItemsPending = !menuDialogs().addMenuItems();
  quillon::startComponentRuntime();
  runtimeStarted = true;
  const float step = simGetSimulationTimeStep();
  if (step > 0) cachedTimeStep = step;
  startedOnce = true;
  running = true;
  quillon::printText("Quillon plugin safely loaded.\n");
  return 1;
}

void handle(int message, const int* auxiliaryData) {
  switch (message) {
    case quillon::simulationAboutToStart:
      cachedTimeStep = simGetSimulationTimeStep();
      quillon::startHeldComponents();
      break;
    case quillon::simulationEnded:
      quillon::stopHeldComponents();
      break;
    case quillon::menuItemSelected:
      if (auxiliaryData != nullptr) menuDialogs().menuItemSelected(auxiliaryData[0]);
      break;
    case quillon::refreshDialogs:
      menuDialogs().refreshDialogs();
      break;
    case quillon::mainScriptAboutToBeCalled:
      quillon::stepHeldComponents(simGetSimulationTimeStep());
      break;
    default:
      break;
  }
}

unsigned char guardedStart(const char* where, const char* libraryPath) {
  try {
    return start(libraryPath);
  } catch (const std::exception& e) {
    reportFailure(where, e.what());
  } catch (...) {
    reportFailure(where, "unknown exception");
  }
  return 0;
}

void end() {
  if (!running.load()) return;
  try {
    quillon::printLine("Shutting Down RTC::Manager......");
    quillon::printLine("Waiting RTC::Manager......");
    if (runtimeStarted) {
      quillon::endComponentRuntime();
      runtimeStarted = false;
    }
    unloadHostLibrary();
    quillon::printLine("exiting v_repEnd");
  } catch (const std::exception& e) {
    reportFailure("v_repEnd", e.what());
  } catch (...) {
    reportFailure("v_repEnd", "unknown exception");
  }
  running = false;
}

// Reply data is not used: CoppeliaSim 4.6 passes none for some messages.
void message(int message, const int* auxiliaryData) {
  // A host that messages a plug-in it did not start finds nothing bound.
  if (simGetSimulationTime == nullptr) return;
  quillon::noteHostThread();
  // The host's error reports are silenced while the plug-in works and the
  // host's own mode is restored afterwards, whatever happened in between.
  quillon::ErrorReportMode silenced(quillon::errorReportsOff);
  try {
    if (menuItemsPending) menuItemsPending = !menuDialogs().addMenuItems();
    handle(message, auxiliaryData);
  } catch (const std::exception& e) {
    reportFailure("v_repMessage", e.what());
  } catch (...) {
    reportFailure("v_repMessage", "unknown exception");
  }
  cachedSimulationTime = simGetSimulationTime();
  try {
    quillon::runNextTask();
  } catch (const std::exception& e) {
    reportFailure("task executor", e.what());
  } catch (...) {
    reportFailure("task executor", "unknown exception");
  }
}

}  // namespace

unsigned char v_repStart(void*, int) { return guardedStart("v_repStart", nullptr); }

void v_repEnd() { end(); }

void* v_repMessage(int number, int* auxiliaryData, void*, int*) {
  message(number, auxiliaryData);
  return nullptr;
}

int simInit(SSimInit* info) {
  return guardedStart("simInit", info != nullptr ? info->coppeliaSimLibPath : nullptr);
}

void simCleanup() { end(); }

void simMsg(SSimMsg* msg) {
  if (msg != nullptr) message(msg->msgId, msg->auxData);
}

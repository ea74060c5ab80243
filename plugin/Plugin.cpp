#include "plugin/Plugin.h"

#include <exception>
#include <string>

#include "base/CachedTime.h"
#include "base/HostApi.h"
#include "base/HostErrorReports.h"
#include "base/Output.h"
#include "plugin/MenuDialogs.h"
#include "plugin/PluginRuntime.h"

namespace {

quillon::MenuDialogs& menuDialogs() {
  static quillon::MenuDialogs dialogs(quillon::menuSpawnFunctions());
  return dialogs;
}

bool runtimeStarted = false;

// Nothing may leave an entry point; an unexpected failure is reported and the
// host carries on.
void reportFailure(const char* where, const char* what) {
  quillon::printLine(std::string("Quillon: ") + where + " failed: " + what);
}

unsigned char start() {
  if (!loadHostLibrary()) {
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
  simGetIntegerParameter(quillon::programVersionParameter, &version);
  if (version < quillon::oldestSupportedVersion) {
    quillon::printText("Sorry, your V-REP copy is somewhat old. Cannot start 'Marrowfen' plugin.\n");
    unloadHostLibrary();
    return 0;
  }
  menuDialogs().addMenuItems();
  quillon::startComponentRuntime();
  runtimeStarted = true;
  cachedTimeStep = simGetSimulationTimeStep();
  quillon::printText("Quillon plugin safely loaded.\n");
  return 1;
}

void handle(int message, const int* auxiliaryData) {
  switch (message) {
    case quillon::simulationAboutToStart:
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
    case quillon::simulationStepDone:
      quillon::stepHeldComponents(cachedTimeStep.load());
      break;
    default:
      break;
  }
}

}  // namespace

unsigned char v_repStart(void*, int) {
  try {
    return start();
  } catch (const std::exception& e) {
    reportFailure("v_repStart", e.what());
  } catch (...) {
    reportFailure("v_repStart", "unknown exception");
  }
  return 0;
}

void v_repEnd() {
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
}

void* v_repMessage(int message, int* auxiliaryData, void*, int*) {
  // The host's error reports are silenced while the plug-in works and the
  // host's own mode is restored afterwards, whatever happened in between.
  quillon::ErrorReportMode silenced(quillon::errorReportsOff);
  try {
    // Read at every message: the host may change the step while stopped.
    cachedTimeStep = simGetSimulationTimeStep();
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
  return nullptr;
}

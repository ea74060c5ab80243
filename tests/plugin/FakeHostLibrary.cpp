// A stand-in libv_rep.so for start-up tests: it reports a version taken from
// QUILLON_FAKE_HOST_VERSION and logs the calls the plug-in makes, one line
// each on stdout ("host: ..."). Built once complete and once without
// simSetJointForce (QUILLON_FAKE_HOST_OMIT_SET_JOINT_FORCE).
#include <cstdlib>
#include <iostream>

#include "base/HostFunctionList.h"

// Declares the listed functions with C linkage and default visibility, so they can be looked up by
// plain name in the built library. The definitions below inherit both from these declarations,
// which is why their parameter types must match the list: a differing one would be a separate C++
// overload.
#define QUILLON_DECLARE_FAKE(result, name, params) extern "C" __attribute__((visibility("default"))) result name params;
QUILLON_HOST_FUNCTIONS(QUILLON_DECLARE_FAKE)
#undef QUILLON_DECLARE_FAKE

namespace {
// Changed only by setting parameter 0, so a plug-in that saves and restores the mode shows 7 in
// the log again.
int errorReportMode = 7;
int nextMenuHandle = 100;

// Joins the line before writing it and flushes at once, so a test reading the pipe sees it while
// the process is still running.
void log(const std::string& text) { std::cout << ("host: " + text + "\n") << std::flush; }

// Only an unset variable gives the fallback; text that doesn't start with a number becomes 0
// through atoi.
int envInt(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::atoi(value) : fallback;
}
}  // namespace

int simGetIntegerParameter(int parameter, int* intState) {
  if (parameter == 1) {
    *intState = envInt("QUILLON_FAKE_HOST_VERSION", 30201);
  } else {
    *intState = errorReportMode;
  }
  log("simGetIntegerParameter " + std::to_string(parameter) + " -> " + std::to_string(*intState));
  return 1;
}
int simSetIntegerParameter(int parameter, int intState) {
  if (parameter == 0) errorReportMode = intState;
  log("simSetIntegerParameter " + std::to_string(parameter) + " " + std::to_string(intState));
  return 1;
}
char* simGetLastError() {
  log("simGetLastError");
  return nullptr;
}
int simAddModuleMenuEntry(const char* entryLabel, int itemCount, int* itemHandles) {
  for (int i = 0; i < itemCount; ++i) itemHandles[i] = nextMenuHandle++;
  log(std::string("simAddModuleMenuEntry ") + entryLabel);
  return 1;
}
int simSetModuleMenuItemState(int itemHandle, int state, const char* label) {
  log("simSetModuleMenuItemState " + std::to_string(itemHandle) + " " + std::to_string(state) + " " + label);
  return 1;
}
int simDisplayDialog(const char*, const char*, int, const char*, const float*, const float*, int*) { return -1; }
int simGetDialogResult(int) { return -1; }
char* simGetDialogInput(int) { return nullptr; }
int simReleaseBuffer(char*) { return 1; }
float simGetSimulationTime() {
  log("simGetSimulationTime");
  return 1.25f;
}
float simGetSimulationTimeStep() {
  log("simGetSimulationTimeStep");
  return 0.01f;
}
int simStartSimulation() { return -1; }
int simPauseSimulation() { return -1; }
int simStopSimulation() { return -1; }
int simLoadScene(const char*) { return -1; }
int simGetObjectHandle(const char*) { return -1; }
int simGetObjectType(int) { return -1; }
int simGetObjectChild(int, int) { return -1; }
char* simGetObjectName(int) { return nullptr; }
int simGetNameSuffix(const char*) { return -1; }
int simTubeOpen(int, const char*, int, unsigned char) { return -1; }
int simTubeClose(int) { return -1; }
char* simTubeRead(int, int*) { return nullptr; }
int simGetObjectPosition(int, int, float*) { return -1; }
int simGetObjectOrientation(int, int, float*) { return -1; }
int simSetObjectPosition(int, int, const float*) { return -1; }
int simSetObjectOrientation(int, int, const float*) { return -1; }
int simGetVisionSensorResolution(int, int*) { return -1; }
float* simGetVisionSensorImage(int) { return nullptr; }
float* simGetVisionSensorDepthBuffer(int) { return nullptr; }
int simCheckVisionSensor(int, int, float**, int**) { return -1; }
int simGetJointPosition(int, float*) { return -1; }
int simJointGetForce(int, float*) { return -1; }
int simSetJointTargetPosition(int, float) { return -1; }
int simSetJointTargetVelocity(int, float) { return -1; }
#ifndef QUILLON_FAKE_HOST_OMIT_SET_JOINT_FORCE
int simSetJointForce(int, float) { return -1; }
#endif

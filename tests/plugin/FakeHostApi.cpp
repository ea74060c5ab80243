/*
 * Answers the plug-in's host calls from one in-memory state that tests fill and inspect. install()
 * has to run first: it resets that state and points the global host pointers at the functions
 * here. A call through such a pointer usually appends a line of text to the call log, then looks
 * up its answer in the state's maps, with -1 or null for unknown entries. Strings go out as heap
 * buffers that stay registered until released, so a test can tell whether the plug-in gave them
 * back.
 */
#include "tests/plugin/FakeHostApi.h"

#include <cstdlib>
#include <cstring>

#include "base/HostApi.h"

namespace fakehost {

namespace {
// The host pointers are plain function pointers without a context argument, so the fakes can reach
// their data only through a global.
State theState;

void log(const std::string& text) { theState.calls.push_back(text); }

// Copies the text with its terminating zero and records the pointer as outstanding. The memory
// comes from malloc because releaseBuffer and install() give it back with free.
char* newBuffer(const std::string& text) {
  char* buffer = static_cast<char*>(std::malloc(text.size() + 1));
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  theState.outstandingBuffers.insert(buffer);
  return buffer;
}

// Parameter 1 reads the version; any other number reads the error report mode, not just 0.
int getIntegerParameter(int parameter, int* value) {
  *value = parameter == 1 ? theState.version : theState.errorReportMode;
  log("simGetIntegerParameter " + std::to_string(parameter));
  return 1;
}
// Only parameter 0 changes the state. Other numbers are logged and still report success.
int setIntegerParameter(int parameter, int value) {
  if (parameter == 0) theState.errorReportMode = value;
  log("simSetIntegerParameter " + std::to_string(parameter) + " " + std::to_string(value));
  return 1;
}
// Numbers run on across calls: after a reset, an entry with two items gets 40 and 41, and the next
// entry starts at 42.
int addModuleMenuEntry(const char* label, int count, int* handles) {
  for (int i = 0; i < count; ++i) handles[i] = theState.nextMenuHandle++;
  log(std::string("simAddModuleMenuEntry ") + label + " " + std::to_string(count));
  return 1;
}
int setModuleMenuItemState(int item, int state, const char* label) {
  log("simSetModuleMenuItemState " + std::to_string(item) + " " + std::to_string(state) + " " + label);
  return 1;
}
// A new dialog starts with result 0 until a test changes it. Handles count up from 0, so 0 is a
// valid dialog. The three pointers are logged only as "0" for null or "x" for set; all null gives
// "000".
int displayDialog(const char* title, const char* text, int type, const char* initial, const float* titleColors,
                  const float* dialogColors, int* element) {
  int handle = theState.nextDialogHandle++;
  theState.dialogResults[handle] = 0;
  log("simDisplayDialog " + std::string(title) + "|" + text + "|" + std::to_string(type) + "|" + initial + "|" +
      (titleColors == nullptr ? "0" : "x") + (dialogColors == nullptr ? "0" : "x") + (element == nullptr ? "0" : "x") +
      " -> " + std::to_string(handle));
  return handle;
}
int getDialogResult(int dialog) {
  log("simGetDialogResult " + std::to_string(dialog));
  auto found = theState.dialogResults.find(dialog);
  return found == theState.dialogResults.end() ? -1 : found->second;
}
// Each successful call allocates a fresh copy, so asking twice needs two releases. Without an
// entry the result is null and there is nothing to release.
char* getDialogInput(int dialog) {
  log("simGetDialogInput " + std::to_string(dialog));
  auto found = theState.dialogInputs.find(dialog);
  return found == theState.dialogInputs.end() ? nullptr : newBuffer(found->second);
}
// Erasing first makes the set decide: a pointer that was not handed out, or was released before,
// returns -1 and never reaches free.
int releaseBuffer(char* buffer) {
  log("simReleaseBuffer");
  if (theState.outstandingBuffers.erase(buffer) == 0) return -1;
  std::free(buffer);
  return 1;
}
float getSimulationTime() {
  log("simGetSimulationTime");
  return theState.simulationTime;
}
float getSimulationTimeStep() {
  log("simGetSimulationTimeStep");
  return theState.timeStep;
}
int startSimulation() {
  log("simStartSimulation");
  return 1;
}
int pauseSimulation() {
  log("simPauseSimulation");
  return 1;
}
int stopSimulation() {
  log("simStopSimulation");
  return 1;
}
int loadScene(const char* file) {
  log(std::string("simLoadScene ") + file);
  return -1;
}
// The map is walked in ascending handle order, so of several objects with the same name the lowest
// handle wins.
int getObjectHandle(const char* name) {
  log(std::string("simGetObjectHandle ") + name);
  for (const auto& object : theState.objects) {
    if (object.second.name == name) return object.first;
  }
  return -1;
}
int getObjectType(int handle) {
  log("simGetObjectType " + std::to_string(handle));
  auto found = theState.objects.find(handle);
  return found == theState.objects.end() ? -1 : found->second.type;
}
// Past the last child the answer is -1, which lets a caller count the index up from 0 until it
// gets there: with two children, index 2 ends the walk.
int getObjectChild(int handle, int index) {
  log("simGetObjectChild " + std::to_string(handle) + " " + std::to_string(index));
  auto found = theState.objects.find(handle);
  if (found == theState.objects.end() || index < 0 ||
      static_cast<size_t>(index) >= found->second.children.size())
    return -1;
  return found->second.children[static_cast<size_t>(index)];
}
char* getObjectName(int handle) {
  log("simGetObjectName " + std::to_string(handle));
  auto found = theState.objects.find(handle);
  return found == theState.objects.end() ? nullptr : newBuffer(found->second.name);
}
// The suffix is looked up, not parsed from the name: "Gyro#0" gives -1 unless the test has entered
// it in nameSuffixes.
int getNameSuffix(const char* name) {
  log(std::string("simGetNameSuffix ") + name);
  auto found = theState.nameSuffixes.find(name);
  return found == theState.nameSuffixes.end() ? -1 : found->second;
}
// A handle from nextTube is not stored under the name, so opening the same unlisted tube twice
// gives 500 and then 501. Tests that need a stable handle enter the name in tubes first.
int tubeOpen(int header, const char* name, int size, unsigned char notUsed) {
  log("simTubeOpen " + std::to_string(header) + " " + name + " " + std::to_string(size) + " " +
      std::to_string(notUsed));
  auto found = theState.tubes.find(name);
  return found == theState.tubes.end() ? theState.nextTube++ : found->second;
}
// Zero length with a null pointer stands for a tube with nothing waiting. Nothing is logged.
char* tubeRead(int, int* length) {
  *length = 0;
  return nullptr;
}
// From here on the fakes leave no trace in the call log; they report failure and don't write to
// their output arguments.
int getObjectPosition(int, int, float*) { return -1; }
int getObjectOrientation(int, int, float*) { return -1; }
int getVisionSensorResolution(int, int*) { return -1; }
float* getVisionSensorImage(int) { return nullptr; }
float* getVisionSensorDepthBuffer(int) { return nullptr; }
int checkVisionSensor(int, int, float**, int**) { return -1; }
int getJointPosition(int, float*) { return -1; }
int jointGetForce(int, float*) { return -1; }
int setJointTargetPosition(int, float) { return -1; }
int setJointTargetVelocity(int, float) { return -1; }
int setJointForce(int, float) { return -1; }
}  // namespace

State& install() {
  // The buffers must be freed before the assignment below empties the set, or their addresses
  // would be lost. A pointer kept from before a reset is therefore invalid afterwards.
  for (char* buffer : theState.outstandingBuffers) std::free(buffer);
  theState = State();
  ::simGetIntegerParameter = getIntegerParameter;
  ::simSetIntegerParameter = setIntegerParameter;
  ::simAddModuleMenuEntry = addModuleMenuEntry;
  ::simSetModuleMenuItemState = setModuleMenuItemState;
  ::simDisplayDialog = displayDialog;
  ::simGetDialogResult = getDialogResult;
  ::simGetDialogInput = getDialogInput;
  ::simReleaseBuffer = releaseBuffer;
  ::simGetSimulationTime = getSimulationTime;
  ::simGetSimulationTimeStep = getSimulationTimeStep;
  ::simStartSimulation = startSimulation;
  ::simPauseSimulation = pauseSimulation;
  ::simStopSimulation = stopSimulation;
  ::simLoadScene = loadScene;
  ::simGetObjectHandle = getObjectHandle;
  ::simGetObjectType = getObjectType;
  ::simGetObjectChild = getObjectChild;
  ::simGetObjectName = getObjectName;
  ::simGetNameSuffix = getNameSuffix;
  ::simTubeOpen = tubeOpen;
  ::simTubeRead = tubeRead;
  ::simGetObjectPosition = getObjectPosition;
  ::simGetObjectOrientation = getObjectOrientation;
  ::simGetVisionSensorResolution = getVisionSensorResolution;
  ::simGetVisionSensorImage = getVisionSensorImage;
  ::simGetVisionSensorDepthBuffer = getVisionSensorDepthBuffer;
  ::simCheckVisionSensor = checkVisionSensor;
  ::simGetJointPosition = getJointPosition;
  ::simJointGetForce = jointGetForce;
  ::simSetJointTargetPosition = setJointTargetPosition;
  ::simSetJointTargetVelocity = setJointTargetVelocity;
  ::simSetJointForce = setJointForce;
  // The reset assigns into the same object, so references from earlier install() or state() calls
  // stay valid and see the fresh values.
  return theState;
}

State& state() { return theState; }

// Add parents before their children: an unknown parent is created here as an empty entry, and
// adding it properly later replaces that entry and loses its child list.
int addObject(int handle, const std::string& name, int type, int parent) {
  Object object;
  object.name = name;
  object.type = type;
  theState.objects[handle] = object;
  if (parent >= 0) theState.objects[parent].children.push_back(handle);
  return handle;
}

// Returns copies, so the result outlives a later clearing of the log. An entry shorter than the
// prefix doesn't match, and an empty prefix matches them all.
std::vector<std::string> callsStartingWith(const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& call : theState.calls) {
    if (call.compare(0, prefix.size(), prefix) == 0) found.push_back(call);
  }
  return found;
}

}  // namespace fakehost

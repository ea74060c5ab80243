/*
 * Replaces the host's global function pointers with fakes that log their calls and answer from a
 * State the test fills in. A Scope owns that State, saves the pointers when it is built and puts
 * them back when it is destroyed, and only one may exist at a time. The fakes reach the State
 * through one file-level pointer, so they work only while a Scope lives. Buffers given to the
 * caller are registered until simReleaseBuffer takes them back, which lets a test see what was not
 * released.
 */
#include "tests/support/FakeHost.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "base/HostApi.h"

namespace fakehost {

namespace {

// Points into the living Scope and is null otherwise. No lock guards the state, so host calls must
// not overlap between threads.
State* current = nullptr;

// For byte buffers the block starts one byte before the pointer the caller holds, and free needs
// the block. That is why both are kept.
struct HandedOut {
  char* block;
  std::string kind;
};
// By the pointer handed out; the block is what was allocated.
std::map<char*, HandedOut> blocks;

// Aborts instead of throwing, because an exception could be caught by the code under test and
// turned into an ordinary failure code.
State& live() {
  if (current == nullptr) {
    std::fprintf(stderr, "fakehost: a host function was called outside a fakehost::Scope\n");
    std::abort();
  }
  return *current;
}

// Records a call: the function, the handle it was given and the arguments
// as the stream writes them.
template <class... Arguments>
void record(const char* function, int handle, const Arguments&... arguments) {
  // The list in braces is evaluated left to right, which keeps the arguments in order, and its
  // leading 0 keeps the array from being empty when there are none. A position read of object 7 in
  // the world is logged as "simGetObjectPosition 7 -1".
  std::ostringstream text;
  text << function;
  using expand = int[];
  (void)expand{0, ((void)(text << ' ' << arguments), 0)...};
  live().calls.push_back(Call{function, handle, text.str()});
}

// A copy of the bytes in a buffer of the host. Byte buffers are handed out
// one byte past an allocation, so that nothing can rely on their alignment.
char* handOut(const void* data, std::size_t bytes, const std::string& kind, bool misaligned) {
  // The extra byte at the end is for a closing null that is not part of the data. Five bytes of
  // text, misaligned, take 5 + 1 + 1 = 7: the caller's pointer is block + 1 and the null lands in
  // block[6].
  const std::size_t offset = misaligned ? 1 : 0;
  char* block = static_cast<char*>(std::malloc(bytes + offset + 1));
  char* buffer = block + offset;
  // An empty vector may give a null data pointer, which memcpy must not receive even for zero
  // bytes.
  if (bytes != 0) std::memcpy(buffer, data, bytes);
  buffer[bytes] = '\0';
  // Registered twice: blocks finds the allocation to free, while outstanding lets tests see which
  // kinds of buffer are still unreleased.
  blocks[buffer] = HandedOut{block, kind};
  live().outstanding[buffer] = kind;
  return buffer;
}

// Text goes out misaligned. Its length excludes the null, which handOut adds.
char* handOutText(const std::string& text, const char* kind) { return handOut(text.c_str(), text.size(), kind, true); }

// Logs before it looks, so a request for an unknown sensor appears in the log too. The result
// points into the state's table and holds only while that entry stays there.
const Sensor* sensor(const char* function, int handle) {
  record(function, handle, handle);
  const auto found = live().sensors.find(handle);
  return found == live().sensors.end() ? nullptr : &found->second;
}

// Only the world frame, relative handle -1, is supported. On failure out is left untouched. A
// stored vector must have at least three values, since the loop does not check its size.
int readVector(const char* function, const std::map<int, std::vector<float>>& table, int handle, int relative,
               float* out) {
  record(function, handle, handle, relative);
  const auto found = table.find(handle);
  if (relative != -1 || found == table.end()) return -1;
  for (int i = 0; i < 3; ++i) out[i] = found->second[i];
  return 1;
}

// Writes the world values of an object the fake knows, unless the state says the setters fail.
int writeVector(const char* function, std::map<int, std::vector<float>>& table, int handle, int relative,
                const float* values) {
  // The call is logged with its values even when it is then refused, so tests see the attempt.
  record(function, handle, handle, relative, values[0], values[1], values[2]);
  // The handle is looked up among the objects, not in the table: an object that has no pose yet
  // gets one through its first write.
  if (live().setPoseFails || relative != -1 || live().objects.count(handle) == 0) return -1;
  table[handle].assign(values, values + 3);
  return 1;
}

// An unknown joint gives -1 and leaves the output as it was.
int readJoint(const char* function, const std::map<int, float>& table, int handle, float* out) {
  record(function, handle, handle);
  const auto found = table.find(handle);
  if (found == table.end()) return -1;
  *out = found->second;
  return 1;
}

// Accepts any handle. SetCall keeps the value as a float, because the logged text rounds to the
// stream's default six significant digits.
int setJoint(const char* function, int handle, float value) {
  record(function, handle, handle, value);
  live().setCalls.push_back(SetCall{function, handle, value});
  return 1;
}

// Used by visionCalls(), which compares these with the function name. A further vision function
// has to be added here to show up in its result.
const char* const visionFunctions[] = {"simGetVisionSensorResolution", "simGetVisionSensorImage",
                                       "simGetVisionSensorDepthBuffer", "simCheckVisionSensor"};
// These are compared with the whole text of a release, because the kind after the colon is what
// separates vision buffers from others. The kinds must match those passed to handOut.
const char* const visionBuffers[] = {"simReleaseBuffer:image", "simReleaseBuffer:depth",
                                     "simReleaseBuffer:auxValues", "simReleaseBuffer:auxValuesCount"};

}  // namespace

// One fake per function of the host function list, under the function's name.
namespace fakes {

// Parameter 1 reads the version; every other number reads the error-report mode.
int simGetIntegerParameter(int parameter, int* intState) {
  record("simGetIntegerParameter", -1, parameter);
  *intState = parameter == 1 ? live().version : live().errorReportMode;
  return 1;
}

// Stores only parameter 0. Other parameters are logged and answered with success but change
// nothing.
int simSetIntegerParameter(int parameter, int intState) {
  record("simSetIntegerParameter", -1, parameter, intState);
  if (parameter == 0) live().errorReportMode = intState;
  return 1;
}

// Hands a message out once and then forgets it. While the report mode is 0 it gives null and keeps
// the message, so the caller has to turn the mode on before it can read one.
char* simGetLastError() {
  record("simGetLastError", -1);
  if (live().errorReportMode == 0 || live().lastError.empty()) return nullptr;
  char* message = handOutText(live().lastError, "lastError");
  live().lastError.clear();
  return message;
}

// Handles come from a running counter: three items starting at handle n get n, n + 1 and n + 2.
// itemHandles must have room for itemCount entries.
int simAddModuleMenuEntry(const char* entryLabel, int itemCount, int* itemHandles) {
  record("simAddModuleMenuEntry", -1, entryLabel, itemCount);
  for (int i = 0; i < itemCount; ++i) itemHandles[i] = live().nextMenuHandle++;
  return 1;
}

int simSetModuleMenuItemState(int itemHandle, int state, const char* label) {
  record("simSetModuleMenuItemState", itemHandle, itemHandle, state, label);
  return 1;
}

int simDisplayDialog(const char* titleText, const char* mainText, int dialogType, const char* initialText,
                     const float* titleColors, const float* dialogColors, int* elementHandle) {
  // Logged by hand instead of through record, because the text ends with the new handle. The three
  // pointers appear as 0 for null and x otherwise, so a call with all three null shows "000". The
  // dialog's result starts at 0 until a test changes it.
  const int handle = live().nextDialogHandle++;
  live().dialogResults[handle] = 0;
  std::ostringstream text;
  text << "simDisplayDialog " << titleText << "|" << mainText << "|" << dialogType << "|" << initialText << "|"
       << (titleColors == nullptr ? "0" : "x") << (dialogColors == nullptr ? "0" : "x")
       << (elementHandle == nullptr ? "0" : "x") << " -> " << handle;
  live().calls.push_back(Call{"simDisplayDialog", handle, text.str()});
  return handle;
}

int simGetDialogResult(int genericDialogHandle) {
  record("simGetDialogResult", genericDialogHandle, genericDialogHandle);
  const auto found = live().dialogResults.find(genericDialogHandle);
  return found == live().dialogResults.end() ? -1 : found->second;
}

// Null means that the test stored no input for this dialog; otherwise the caller gets a copy it
// has to release.
char* simGetDialogInput(int genericDialogHandle) {
  record("simGetDialogInput", genericDialogHandle, genericDialogHandle);
  const auto found = live().dialogInputs.find(genericDialogHandle);
  return found == live().dialogInputs.end() ? nullptr : handOutText(found->second, "dialogInput");
}

// Takes only the exact pointer that was handed out. Anything else, including a buffer released
// before, is logged as unknown and answered with -1, without touching the memory.
int simReleaseBuffer(char* buffer) {
  const auto found = blocks.find(buffer);
  if (found == blocks.end()) {
    live().calls.push_back(Call{"simReleaseBuffer", -1, "simReleaseBuffer:unknown"});
    return -1;
  }
  // The text has to be built before the entry is erased, since the kind is stored in it.
  live().calls.push_back(Call{"simReleaseBuffer", -1, "simReleaseBuffer:" + found->second.kind});
  std::free(found->second.block);
  blocks.erase(found);
  live().outstanding.erase(buffer);
  ++live().released;
  return 1;
}

float simGetSimulationTime() {
  record("simGetSimulationTime", -1);
  return live().simulationTime;
}

float simGetSimulationTimeStep() {
  record("simGetSimulationTimeStep", -1);
  return live().timeStep;
}

int simStartSimulation() {
  record("simStartSimulation", -1);
  return live().startResult;
}

int simPauseSimulation() {
  record("simPauseSimulation", -1);
  return live().pauseResult;
}

int simStopSimulation() {
  record("simStopSimulation", -1);
  return live().stopResult;
}

// A reason is kept only if the load fails while the report mode is on and the test supplied one.
// In every other case an earlier lastError stays as it is.
int simLoadScene(const char* filename) {
  record("simLoadScene", -1, filename);
  State& host = live();
  if (host.loadSceneResult < 0 && host.errorReportMode != 0 && !host.loadSceneError.empty())
    host.lastError = "simLoadScene: " + host.loadSceneError;
  return host.loadSceneResult;
}

// Compares full names and returns the first match in the table, or -1 if there is none.
int simGetObjectHandle(const char* objectName) {
  record("simGetObjectHandle", -1, objectName);
  for (const auto& object : live().objects) {
    if (object.second.name == objectName) return object.first;
  }
  return -1;
}

int simGetObjectType(int objectHandle) {
  record("simGetObjectType", objectHandle, objectHandle);
  const auto found = live().objects.find(objectHandle);
  return found == live().objects.end() ? -1 : found->second.type;
}

// The negative index is ruled out before the cast; as an unsigned size it would turn into a huge
// number.
int simGetObjectChild(int objectHandle, int index) {
  record("simGetObjectChild", objectHandle, objectHandle, index);
  const auto found = live().objects.find(objectHandle);
  if (found == live().objects.end() || index < 0 || static_cast<std::size_t>(index) >= found->second.children.size())
    return -1;
  return found->second.children[static_cast<std::size_t>(index)];
}

char* simGetObjectName(int objectHandle) {
  record("simGetObjectName", objectHandle, objectHandle);
  const auto found = live().objects.find(objectHandle);
  return found == live().objects.end() ? nullptr : handOutText(found->second.name, "objectName");
}

int simGetNameSuffix(const char* name) {
  record("simGetNameSuffix", -1, name);
  const auto found = live().nameSuffixes.find(name);
  return found == live().nameSuffixes.end() ? -1 : found->second;
}

// A name listed in tubeHandles gets that fixed handle. Any other gets a new one at each open, even
// if the same name was opened before.
int simTubeOpen(int dataHeader, const char* dataName, int readBufferSize, unsigned char notUsedButKeepZero) {
  record("simTubeOpen", -1, dataHeader, dataName, readBufferSize, static_cast<int>(notUsedButKeepZero));
  const auto found = live().tubeHandles.find(dataName);
  return found == live().tubeHandles.end() ? live().nextTube++ : found->second;
}

// Only notes the handle. Messages still queued for the tube stay readable.
int simTubeClose(int tubeHandle) {
  record("simTubeClose", tubeHandle, tubeHandle);
  live().closedTubes.push_back(tubeHandle);
  return 1;
}

// Takes the oldest message of the tube. The length is set to 0 first, so it is also valid when
// null is returned, and it does not count the closing null. The message is copied before pop_front
// destroys the original.
char* simTubeRead(int tubeHandle, int* dataLength) {
  record("simTubeRead", tubeHandle, tubeHandle);
  *dataLength = 0;
  const auto found = live().tubeMessages.find(tubeHandle);
  if (found == live().tubeMessages.end() || found->second.empty()) return nullptr;
  const std::string message = found->second.front();
  found->second.pop_front();
  *dataLength = static_cast<int>(message.size());
  return handOut(message.data(), message.size(), "tubeMessage", true);
}

int simGetObjectPosition(int objectHandle, int relativeToObjectHandle, float* position) {
  return readVector("simGetObjectPosition", live().positions, objectHandle, relativeToObjectHandle, position);
}

int simGetObjectOrientation(int objectHandle, int relativeToObjectHandle, float* eulerAngles) {
  return readVector("simGetObjectOrientation", live().orientations, objectHandle, relativeToObjectHandle,
                    eulerAngles);
}

int simSetObjectPosition(int objectHandle, int relativeToObjectHandle, const float* position) {
  return writeVector("simSetObjectPosition", live().positions, objectHandle, relativeToObjectHandle, position);
}

int simSetObjectOrientation(int objectHandle, int relativeToObjectHandle, const float* eulerAngles) {
  return writeVector("simSetObjectOrientation", live().orientations, objectHandle, relativeToObjectHandle,
                     eulerAngles);
}

// Fails for an unknown sensor or when the test set a negative result; in both cases the caller's
// array is not written.
int simGetVisionSensorResolution(int sensorHandle, int* resolution) {
  const Sensor* s = sensor("simGetVisionSensorResolution", sensorHandle);
  if (s == nullptr || s->resolutionResult < 0) return -1;
  resolution[0] = s->width;
  resolution[1] = s->height;
  return s->resolutionResult;
}

// The size follows the stored rgb values, not width and height. The block is handed out without an
// offset because the caller reads it as floats.
float* simGetVisionSensorImage(int sensorHandle) {
  const Sensor* s = sensor("simGetVisionSensorImage", sensorHandle);
  if (s == nullptr || !s->giveImage) return nullptr;
  return reinterpret_cast<float*>(handOut(s->rgb.data(), s->rgb.size() * sizeof(float), "image", false));
}

float* simGetVisionSensorDepthBuffer(int sensorHandle) {
  const Sensor* s = sensor("simGetVisionSensorDepthBuffer", sensorHandle);
  if (s == nullptr || !s->giveDepth) return nullptr;
  return reinterpret_cast<float*>(handOut(s->depth.data(), s->depth.size() * sizeof(float), "depth", false));
}

// A successful check allocates two buffers, and the caller has to release both. A failing one
// returns before either is made and leaves the outputs alone.
int simCheckVisionSensor(int visionSensorHandle, int entityHandle, float** auxValues, int** auxValuesCount) {
  record("simCheckVisionSensor", visionSensorHandle, visionSensorHandle, entityHandle);
  live().checkEntities.push_back(entityHandle);
  // Remembers whether any call passed in a pointer that was not null. The flag is only ever
  // cleared here, so one such call marks the whole Scope.
  if (*auxValues != nullptr || *auxValuesCount != nullptr) live().checkOutputsWereNull = false;
  const auto found = live().sensors.find(visionSensorHandle);
  if (found == live().sensors.end() || found->second.checkResult < 0) return -1;
  const float values[] = {0.5f, 0.25f};
  const int counts[] = {1, 2};
  *auxValues = reinterpret_cast<float*>(handOut(values, sizeof values, "auxValues", false));
  *auxValuesCount = reinterpret_cast<int*>(handOut(counts, sizeof counts, "auxValuesCount", false));
  return found->second.checkResult;
}

int simGetJointPosition(int objectHandle, float* position) {
  return readJoint("simGetJointPosition", live().jointPositions, objectHandle, position);
}

int simJointGetForce(int jointHandle, float* forceOrTorque) {
  return readJoint("simJointGetForce", live().jointForces, jointHandle, forceOrTorque);
}

int simSetJointTargetPosition(int objectHandle, float targetPosition) {
  return setJoint("simSetJointTargetPosition", objectHandle, targetPosition);
}

int simSetJointTargetVelocity(int objectHandle, float targetVelocity) {
  return setJoint("simSetJointTargetVelocity", objectHandle, targetVelocity);
}

int simSetJointForce(int objectHandle, float forceOrTorque) {
  return setJoint("simSetJointForce", objectHandle, forceOrTorque);
}

}  // namespace fakes

// The host function list expands to one member per function, of that function's pointer type, so a
// function added to the list is saved and restored without a change here.
struct Scope::Saved {
  State state;
#define QUILLON_SAVED_HOST_POINTER(result, name, params) name##_t name;
  QUILLON_HOST_FUNCTIONS(QUILLON_SAVED_HOST_POINTER)
#undef QUILLON_SAVED_HOST_POINTER
};

Scope::Scope() : saved_(new Saved) {
  // A second Scope would save the fakes as if they were the host's own pointers and take over the
  // state of the first.
  if (current != nullptr) {
    std::fprintf(stderr, "fakehost: one Scope at a time\n");
    std::abort();
  }
  // Set before the fakes go in, so that none of them can be reached without a state.
  current = &saved_->state;
#define QUILLON_INSTALL_FAKE(result, name, params) \
  saved_->name = ::name;                           \
  ::name = fakes::name;
  QUILLON_HOST_FUNCTIONS(QUILLON_INSTALL_FAKE)
#undef QUILLON_INSTALL_FAKE
}

// The pointers go back first, then any buffers still held are freed, so text or images from the
// fake must not be used after the Scope ends. The current pointer is cleared before the state is
// deleted and never refers to freed memory.
Scope::~Scope() {
#define QUILLON_RESTORE_HOST_POINTER(result, name, params) ::name = saved_->name;
  QUILLON_HOST_FUNCTIONS(QUILLON_RESTORE_HOST_POINTER)
#undef QUILLON_RESTORE_HOST_POINTER
  for (const auto& buffer : blocks) std::free(buffer.second.block);
  blocks.clear();
  current = nullptr;
  delete saved_;
}

// The same object as fakehost::state(), reached through the Scope itself. References to it end
// with the Scope.
State& Scope::host() { return saved_->state; }

State& state() { return live(); }

// Replaces any entry with the same handle, its list of children included. Add a parent before its
// children: adding it afterwards would wipe the links they made. A negative parent means none,
// while 0 is a valid one.
int addObject(int handle, const std::string& name, int type, int parent) {
  Object object;
  object.name = name;
  object.type = type;
  live().objects[handle] = object;
  if (parent >= 0) live().objects[parent].children.push_back(handle);
  return handle;
}

std::vector<std::string> callTexts() {
  std::vector<std::string> texts;
  for (const Call& call : live().calls) texts.push_back(call.text);
  return texts;
}

std::vector<std::string> callsStartingWith(const std::string& prefix) {
  std::vector<std::string> found;
  for (const Call& call : live().calls) {
    // compare returns 0 only if the text begins with the whole prefix; a shorter text does not
    // match.
    if (call.text.compare(0, prefix.size(), prefix) == 0) found.push_back(call.text);
  }
  return found;
}

// Returns image, depth, resolution and check calls together with the releases of their buffers, in
// the order they happened. Calls appear by bare function name and releases with their kind, so a
// test can check that each buffer is given back at the right point.
std::vector<std::string> visionCalls() {
  std::vector<std::string> found;
  for (const Call& call : live().calls) {
    for (const char* function : visionFunctions) {
      if (call.function == function) found.push_back(call.function);
    }
    for (const char* release : visionBuffers) {
      if (call.text == release) found.push_back(call.text);
    }
  }
  return found;
}

}  // namespace fakehost

// The C API that plug-ins bind, declared from the same list the plug-in uses.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "base/HostFunctionList.h"
#include "host/Host.h"

// Declares the listed functions with C linkage and default visibility ahead of their definitions,
// which take both over. A definition below whose parameters differ from the list then fails to
// compile instead of misreading a plug-in's arguments.
#define QHOST_DECLARE_EXPORT(result, name, params) extern "C" __attribute__((visibility("default"))) result name params;
QUILLON_HOST_FUNCTIONS(QHOST_DECLARE_EXPORT)
#undef QHOST_DECLARE_EXPORT

// What later simulators added, as this stand-in gives it.
#if QHOST_PROFILE >= 44
#define QHOST_EXPORT extern "C" __attribute__((visibility("default")))
#if QHOST_PROFILE >= 46
typedef double CutOff;
#else
// The cut-off is passed by value, so its width is part of the call: a plug-in must be built for
// float below profile 46 and for double from 46 on.
typedef float CutOff;
#endif
QHOST_EXPORT int simAddLog(const char* pluginName, int verbosityLevel, const char* logMsg);
// A test builds the library without it (QHOST_WITHOUT_GET_INT32_PARAM), as
// a host that lacks it would be.
#ifndef QHOST_WITHOUT_GET_INT32_PARAM
QHOST_EXPORT int simGetInt32Param(int parameter, int* intState);
#endif
QHOST_EXPORT int simGetObject(const char* objectPath, int index, int proxy, int options);
// The returned bytes come from the host's buffer store, as the results of the older image calls
// do, and go back through simReleaseBuffer.
QHOST_EXPORT unsigned char* simGetVisionSensorImg(int sensorHandle, int options, CutOff rgbaCutOff, const int* pos,
                                                  const int* size, int* resolution);
QHOST_EXPORT float* simGetVisionSensorDepth(int sensorHandle, int options, const int* pos, const int* size,
                                            int* resolution);
#endif

using namespace qhost;

namespace {

// Reports a failed call on standard error and keeps it as the last error,
// unless the error-report mode is 0. The report itself allocates nothing, so
// that it can also report an allocation failure.
void report(const char* function, const char* why) {
  // Reporting starts switched on, so that a failure to make the host state itself still reaches
  // standard error.
  int mode = 1;
  try {
    HostState& h = host();
    mode = h.errorReportMode;
    // Building this text may throw. The mode has been read by then, so the message is still
    // printed below.
    if (mode != 0) h.lastError = std::string(function) + ": " + why;
  } catch (...) {
    // No host state could be made, or no message kept: report anyway.
  }
  if (mode != 0) std::fprintf(stderr, "host API error: %s: %s\n", function, why);
}

void report(const char* function, const std::string& why) { report(function, why.c_str()); }

// Lets a call body report and return the integer error result in one statement.
int failed(const char* function, const std::string& why) {
  report(function, why);
  return -1;
}

// The same for calls that return text or data, whose error result is null.
char* failedNull(const char* function, const std::string& why) {
  report(function, why);
  return nullptr;
}

// Runs a call body, which is given the call's name for its reports; an
// exception (allocation failure) becomes the error result.
// A call a host program's threads may not make now: from a thread that is
// neither its UI nor its simulation thread (reported), or, in 4.6, one
// needing the simulation thread from the UI thread (failed without a word).
bool refusedOnThisThread(const char* function) {
  const HostState& h = host();
  // Until both threads are recorded no call is refused, so a program that sets neither may call
  // from any thread.
  if (h.uiThread == std::thread::id() || h.simulationThread == std::thread::id()) return false;
  const std::thread::id self = std::this_thread::get_id();
  if (self == h.simulationThread) return false;
  if (self != h.uiThread) {
    // Printed directly and not through report: the message appears whatever the error-report mode
    // is, and lastError is not written from a foreign thread, so simGetLastError will not give it.
    std::fprintf(stderr, "host API error: %s: called from a thread that is neither the UI nor the simulation thread\n",
                 function);
    return true;
  }
  // Before profile 46 the UI thread may make the same calls as the simulation thread.
  if (QHOST_PROFILE < 46) return false;
  // The names that the UI thread may still call in 4.6. simGetInt32Param forwards to
  // simGetIntegerParameter, so the name tested for it is the latter's. simGetLastError is not
  // among them and gives null there.
  for (const char* anyThread : {"simGetIntegerParameter", "simGetInt32Param", "simAddLog"})
    if (std::strcmp(function, anyThread) == 0) return false;
  return true;
}

// R is deduced from the failure value alone, which is why callers write -1.0f or a cast null
// pointer; what the body returns is converted to it. The body runs only after the thread check has
// passed.
template <typename R, typename F>
R guarded(const char* function, R failure, F body) {
  try {
    // Inside the try because making the host state can throw too. No exception may leave through
    // the C interface into a plug-in.
    if (refusedOnThisThread(function)) return failure;
    return body(function);
  } catch (const std::exception& e) {
    report(function, e.what());
  } catch (...) {
    report(function, "unexpected failure");
  }
  return failure;
}

// Looks up an object of any type. Null means that the failure has already been reported, so
// callers just return their error result.
const SceneObject* objectOrReport(const char* function, int handle) {
  const SceneObject* o = host().scene.find(handle);
  if (o == nullptr) report(function, "object does not exist (handle " + std::to_string(handle) + ")");
  return o;
}

// Gives a pointer that can be written through, since the target and force setters change the joint
// in place. A missing object and one of another type get the same message.
SceneObject* jointOrReport(const char* function, int handle) {
  SceneObject* o = host().scene.find(handle);
  if (o == nullptr || o->type != kJoint) {
    report(function, "object is not a joint (handle " + std::to_string(handle) + ")");
    return nullptr;
  }
  return o;
}

const SceneObject* visionSensorOrReport(const char* function, int handle) {
  const SceneObject* o = host().scene.find(handle);
  if (o == nullptr || o->type != kVisionSensor) {
    report(function, "object is not a vision sensor (handle " + std::to_string(handle) + ")");
    return nullptr;
  }
  return o;
}

// Copies the text with its terminating zero into a buffer that the caller owns until it passes it
// to simReleaseBuffer.
char* copyText(const std::string& text) {
  char* b = host().buffers.allocate(text.size() + 1);
  std::memcpy(b, text.c_str(), text.size() + 1);
  return b;
}

float* copyFloats(const std::vector<float>& values) {
  char* b = host().buffers.allocate(values.size() * sizeof(float));
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!values.empty()) std::memcpy(b, values.data(), values.size() * sizeof(float));
  return reinterpret_cast<float*>(b);
}

// The frame that poses relative to relativeTo are given in (-1: the world).
bool referenceFrame(const char* function, int relativeTo, Pose& frame) {
  // A default Pose stands for the world, so the world case needs no look-up and callers can use
  // the frame the same way in both cases.
  frame = Pose();
  if (relativeTo == -1) return true;
  if (objectOrReport(function, relativeTo) == nullptr) return false;
  frame = host().scene.worldPose(relativeTo);
  return true;
}

// The pose of an object relative to another (-1: the world).
bool relativePose(const char* function, int handle, int relativeTo, Pose& pose) {
  Pose frame;
  if (objectOrReport(function, handle) == nullptr || !referenceFrame(function, relativeTo, frame)) return false;
  // Takes the object's world pose back into the reference frame: with an unrotated reference at x
  // = 1 and the object at x = 3, the result has x = 2.
  pose = frame.inverse() * host().scene.worldPose(handle);
  return true;
}

// Three finite values to set, else reported.
bool finiteTriple(const char* function, const float* values) {
  if (values == nullptr) {
    report(function, "null input");
    return false;
  }
  // Refuses NaN and infinities before they get into a pose, where they would spread to whatever is
  // computed from it.
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(values[i])) {
      report(function, "values must be finite");
      return false;
    }
  }
  return true;
}

// Moves an object to a new world pose made from its present one; images are
// rendered anew. A run's end restores the scene as the run found it.
template <typename Change>
int moveObject(const char* function, int handle, int relativeTo, const float* values, Change change) {
  HostState& h = host();
  Pose frame;
  // All checks come before the first change, so a refused call leaves the scene and its stamp as
  // they were. The object is checked first, so its error is the one reported when several inputs
  // are bad.
  if (objectOrReport(function, handle) == nullptr || !finiteTriple(function, values) ||
      !referenceFrame(function, relativeTo, frame))
    return -1;
  // Starts from the present world pose, so that change can replace the position or the rotation
  // and leave the other part alone.
  Pose world = h.scene.worldPose(handle);
  change(frame, Vec3(values[0], values[1], values[2]), world);
  h.scene.setWorldPose(handle, world);
  ++h.sceneStamp;
  return 1;
}

}  // namespace

extern "C" {

int simGetIntegerParameter(int parameter, int* intState) {
  return guarded(__func__, -1, [&](const char* function) {
    HostState& h = host();
    // Tested before the parameter number, so a null output is an error for unknown parameters too.
    if (intState == nullptr) return failed(function, "null output");
    if (parameter == 0) {
      *intState = h.errorReportMode;
      return 1;
    }
    if (parameter == 1) {
      *intState = h.version;
      return 1;
    }
    report(function, "unknown parameter " + std::to_string(parameter));
    return -1;
  });
}

int simSetIntegerParameter(int parameter, int intState) {
  return guarded(__func__, -1, [&](const char* function) {
    if (parameter == 0) {
      // Any integer is accepted: 0 silences report, and other values leave it on.
      host().errorReportMode = intState;
      return 1;
    }
    report(function, parameter == 1 ? "parameter 1 cannot be set" : "unknown parameter " + std::to_string(parameter));
    return -1;
  });
}

char* simGetLastError() {
  return guarded(__func__, static_cast<char*>(nullptr), [&](const char*) -> char* {
    HostState& h = host();
    // With reporting off this gives null and keeps a message stored earlier, which can be fetched
    // once reporting is on again.
    if (h.errorReportMode == 0 || h.lastError.empty()) return nullptr;
    char* message = copyText(h.lastError);
    // Cleared only after the copy is made. A message is handed out once: the next call gives null
    // until another call fails.
    h.lastError.clear();
    return message;
  });
}

int simAddModuleMenuEntry(const char* entryLabel, int itemCount, int* itemHandles) {
  return guarded(__func__, -1, [&](const char* function) {
    // A null itemHandles is allowed only with an itemCount of 0, as there is then no handle to
    // write.
    if (entryLabel == nullptr || itemCount < 0 || (itemCount > 0 && itemHandles == nullptr))
      return failed(function, "invalid arguments");
    host().menu.add(entryLabel, itemCount, itemHandles);
    return 1;
  });
}

int simSetModuleMenuItemState(int itemHandle, int state, const char* label) {
  return guarded(__func__, -1, [&](const char* function) {
    MenuItem* item = host().menu.item(itemHandle);
    if (item == nullptr) return failed(function, "unknown menu item " + std::to_string(itemHandle));
    item->state = state;
    // A null label keeps the present one, so the state can be changed alone.
    if (label != nullptr) item->label = label;
    return 1;
  });
}

int simDisplayDialog(const char* titleText, const char* mainText, int dialogType, const char* initialText,
                     const float* /*titleColors*/, const float* /*dialogColors*/, int* elementHandle) {
  return guarded(__func__, -1, [&](const char* function) {
    if (titleText == nullptr || mainText == nullptr || dialogType < 0)
      return failed(function, "invalid arguments");
    // The headless 4.6 shows no dialog and answers 1.
    if (QHOST_PROFILE >= 46) return 1;
    // Reached only below profile 46. The handle is both the result and the key for
    // simGetDialogResult and simGetDialogInput; a null initial text is stored as an empty one.
    int handle = host().dialogs.open(titleText, mainText, dialogType, initialText == nullptr ? "" : initialText);
    if (elementHandle != nullptr) *elementHandle = handle;
    std::fprintf(stderr, "quillon-host: dialog %d opened: %s: %s\n", handle, titleText, mainText);
    return handle;
  });
}

int simGetDialogResult(int genericDialogHandle) {
  return guarded(__func__, -1, [&](const char* function) {
    const Dialog* d = host().dialogs.find(genericDialogHandle);
    if (d == nullptr) return failed(function, "unknown dialog " + std::to_string(genericDialogHandle));
    return d->result;
  });
}

char* simGetDialogInput(int genericDialogHandle) {
  return guarded(__func__, static_cast<char*>(nullptr), [&](const char* function) -> char* {
    const Dialog* d = host().dialogs.find(genericDialogHandle);
    if (d == nullptr) return failedNull(function, "unknown dialog " + std::to_string(genericDialogHandle));
    return copyText(d->input);
  });
}

int simReleaseBuffer(char* buffer) {
  return guarded(__func__, -1, [&](const char* function) {
    // Takes the float and integer arrays of the sensor calls as well, cast to char*. A pointer
    // that the buffer store does not hold is reported as an error.
    if (!host().buffers.release(buffer)) return failed(function, "not a buffer the host handed out");
    return 1;
  });
}

float simGetSimulationTime() {
  return guarded(__func__, -1.0f, [](const char*) { return simulationTime(host()); });
}

float simGetSimulationTimeStep() {
  // The step is kept in double and rounded to float here; simGetSimulationTimeStep_D gives it
  // unrounded.
  return guarded(__func__, -1.0f, [](const char*) { return static_cast<float>(host().timeStep); });
}

int simStartSimulation() {
  return guarded(__func__, -1, [&](const char*) {
    HostState& h = host();
    // A stop that was asked for but not yet carried out wins: starting gives 0 until stopDue is
    // cleared.
    if (h.stopDue) return 0;
    switch (h.state) {
      case SimulationState::Running:
        return 0;
      case SimulationState::Paused:
        // Resuming takes no new copy of the scene and sets no start flags, so the run goes on and
        // its end still restores the scene from before the first start.
        h.state = SimulationState::Running;
        return 1;
      case SimulationState::Stopped:
        // Copied before the state changes: if the copy throws, the host is still stopped.
        h.sceneAtStart = h.scene;  // what was changed while stopped stays, as in V-REP
        h.state = SimulationState::Running;
        h.runStartDue = true;
        h.firstStepDue = true;
        return 1;
    }
    // Reached only if the state holds none of the three values above.
    return -1;
  });
}

int simPauseSimulation() {
  return guarded(__func__, -1, [&](const char*) {
    HostState& h = host();
    // Pausing a stopped or already paused simulation changes nothing and gives 0, which is not
    // reported as an error.
    if (h.state != SimulationState::Running) return 0;
    h.state = SimulationState::Paused;
    return 1;
  });
}

int simStopSimulation() {
  return guarded(__func__, -1, [&](const char*) {
    HostState& h = host();
    if (h.state == SimulationState::Stopped) return 0;
    // Only asks for the stop; the state stays as it is here. Asking again before it is carried out
    // gives 1 again.
    h.stopDue = true;
    return 1;
  });
}

int simLoadScene(const char* filename) {
  return guarded(__func__, -1, [&](const char* function) {
    if (filename == nullptr) return failed(function, "null file name");
    std::string error;
    if (!loadScene(filename, error)) return failed(function, error);
    return 1;
  });
}

int simGetObjectHandle(const char* objectName) {
  return guarded(__func__, -1, [&](const char* function) {
    // A null name is treated as an unknown one and reported with empty quotes.
    int handle = objectName == nullptr ? -1 : host().scene.handleOf(objectName);
    if (handle < 0) report(function, std::string("no object named '") + (objectName ? objectName : "") + "'");
    return handle;
  });
}

int simGetObjectType(int objectHandle) {
  return guarded(__func__, -1, [&](const char* function) {
    const SceneObject* o = objectOrReport(function, objectHandle);
    return o == nullptr ? -1 : o->type;
  });
}

int simGetObjectChild(int objectHandle, int index) {
  return guarded(__func__, -1, [&](const char* function) {
    const SceneObject* o = objectOrReport(function, objectHandle);
    // An index past the last child gives -1 without a report, so a caller can count up from 0
    // until -1. A missing object gives -1 as well, but objectOrReport has then reported it.
    if (o == nullptr || index < 0 || static_cast<size_t>(index) >= o->children.size()) return -1;
    return o->children[static_cast<size_t>(index)];
  });
}

char* simGetObjectName(int objectHandle) {
  return guarded(__func__, static_cast<char*>(nullptr), [&](const char* function) -> char* {
    const SceneObject* o = objectOrReport(function, objectHandle);
    return o == nullptr ? nullptr : copyText(o->name);
  });
}

int simGetNameSuffix(const char* name) {
  return guarded(__func__, -1, [&](const char*) { return name == nullptr ? -1 : nameSuffix(name); });
}

int simTubeOpen(int dataHeader, const char* dataName, int readBufferSize, unsigned char /*notUsedButKeepZero*/) {
  return guarded(__func__, -1, [&](const char* function) {
    // The name is tested for null before its first character is read.
    if (dataName == nullptr || dataName[0] == '\0') return failed(function, "empty tube name");
    return host().tubes.open(dataHeader, dataName, readBufferSize);
  });
}

int simTubeClose(int tubeHandle) {
  return guarded(__func__, -1, [&](const char* function) {
    if (!host().tubes.close(tubeHandle)) return failed(function, "unknown tube " + std::to_string(tubeHandle));
    return 1;
  });
}

char* simTubeRead(int tubeHandle, int* dataLength) {
  return guarded(__func__, static_cast<char*>(nullptr), [&](const char* function) -> char* {
    HostState& h = host();
    // Separates two null results: an unknown tube is an error and reported, while an open tube
    // with no message waiting gives null silently.
    if (!h.tubes.isOpen(tubeHandle)) return failedNull(function, "unknown tube " + std::to_string(tubeHandle));
    std::vector<char> message;
    if (!h.tubes.read(tubeHandle, message)) return nullptr;
    char* b = h.buffers.allocate(message.size());
    if (!message.empty()) std::memcpy(b, message.data(), message.size());
    // Written only when a message was read, so a caller must test the returned pointer before it
    // uses the length.
    if (dataLength != nullptr) *dataLength = static_cast<int>(message.size());
    return b;
  });
}

int simGetObjectPosition(int objectHandle, int relativeToObjectHandle, float* position) {
  return guarded(__func__, -1, [&](const char* function) {
    Pose pose;
    // A null output fails without a report and before the look-up; an unknown object or reference
    // is reported by relativePose.
    if (position == nullptr || !relativePose(function, objectHandle, relativeToObjectHandle, pose)) return -1;
    position[0] = static_cast<float>(pose.pos.x);
    position[1] = static_cast<float>(pose.pos.y);
    position[2] = static_cast<float>(pose.pos.z);
    return 1;
  });
}

int simGetObjectOrientation(int objectHandle, int relativeToObjectHandle, float* eulerAngles) {
  return guarded(__func__, -1, [&](const char* function) {
    Pose pose;
    if (eulerAngles == nullptr || !relativePose(function, objectHandle, relativeToObjectHandle, pose)) return -1;
    // The angles describe the rotation relative to the reference object, not the object's rotation
    // in the world unless the reference is -1.
    Vec3 e = eulerFromRotation(pose.rot);
    eulerAngles[0] = static_cast<float>(e.x);
    eulerAngles[1] = static_cast<float>(e.y);
    eulerAngles[2] = static_cast<float>(e.z);
    return 1;
  });
}

int simSetObjectPosition(int objectHandle, int relativeToObjectHandle, const float* position) {
  return guarded(__func__, -1, [&](const char* function) {
    // The point is given in the reference frame and turned into a world position; the rotation
    // stays. With an unrotated reference at (1, 0, 0), the point (0, 0, 2) puts the object at (1,
    // 0, 2).
    return moveObject(function, objectHandle, relativeToObjectHandle, position,
                      [](const Pose& frame, const Vec3& p, Pose& world) { world.pos = frame.apply(p); });
  });
}

int simSetObjectOrientation(int objectHandle, int relativeToObjectHandle, const float* eulerAngles) {
  return guarded(__func__, -1, [&](const char* function) {
    // The reverse of what simGetObjectOrientation reads: the reference's rotation is put in front
    // of the given one to get the world rotation. The position stays.
    return moveObject(function, objectHandle, relativeToObjectHandle, eulerAngles,
                      [](const Pose& frame, const Vec3& e, Pose& world) {
                        world.rot = frame.rot * rotationFromEuler(e);
                      });
  });
}

int simGetVisionSensorResolution(int sensorHandle, int* resolution) {
  return guarded(__func__, -1, [&](const char* function) {
    const SceneObject* o = visionSensorOrReport(function, sensorHandle);
    if (o == nullptr || resolution == nullptr) return -1;
    // Width first, then height: the caller's array must have room for two integers.
    resolution[0] = o->vision.width;
    resolution[1] = o->vision.height;
    return 1;
  });
}

float* simGetVisionSensorImage(int sensorHandle) {
  return guarded(__func__, static_cast<float*>(nullptr), [&](const char* function) -> float* {
    if (visionSensorOrReport(function, sensorHandle) == nullptr) return nullptr;
    // Three floats for each pixel, red, green and blue in turn, copied so that the caller's buffer
    // does not depend on the host's image.
    return copyFloats(currentImage(host(), sensorHandle).rgb);
  });
}

float* simGetVisionSensorDepthBuffer(int sensorHandle) {
  return guarded(__func__, static_cast<float*>(nullptr), [&](const char* function) -> float* {
    if (visionSensorOrReport(function, sensorHandle) == nullptr) return nullptr;
    // One float for each pixel, as a share of the clipping range and not in metres;
    // simGetVisionSensorDepth can convert it.
    return copyFloats(currentImage(host(), sensorHandle).depth);
  });
}

int simCheckVisionSensor(int visionSensorHandle, int entityHandle, float** auxValues, int** auxValuesCount) {
  return guarded(__func__, -1, [&](const char* function) {
    HostState& h = host();
    if (visionSensorOrReport(function, visionSensorHandle) == nullptr) return -1;
    // -2 passes without a look-up, and other handles must exist in the scene. The handle is not
    // used further: the result comes from the whole image.
    if (entityHandle != -2 && h.scene.find(entityHandle) == nullptr)
      return failed(function, "unknown entity " + std::to_string(entityHandle));
    h.images.erase(visionSensorHandle);  // render now, as asked
    const RenderedImage& image = currentImage(h, visionSensorHandle);
    // One packet of 15 values: minimum, maximum and average of intensity, red, green, blue and depth.
    std::vector<float> packet(15, 0.0f);
    size_t pixels = image.depth.size();
    // Without pixels the packet stays at zeros, and the averages are not divided by zero.
    if (pixels > 0) {
      // lo and hi need no starting values, because the first pixel sets both; only the sums start
      // at zero.
      double lo[5], hi[5], sum[5] = {0, 0, 0, 0, 0};
      for (size_t k = 0; k < pixels; ++k) {
        double r = image.rgb[3 * k], g = image.rgb[3 * k + 1], b = image.rgb[3 * k + 2];
        // The order of these five fixes the order within each group of the packet. Intensity is
        // the plain mean: colours 0.2, 0.4 and 0.6 give 0.4.
        double v[5] = {(r + g + b) / 3.0, r, g, b, image.depth[k]};
        for (int i = 0; i < 5; ++i) {
          lo[i] = k == 0 ? v[i] : std::fmin(lo[i], v[i]);
          hi[i] = k == 0 ? v[i] : std::fmax(hi[i], v[i]);
          sum[i] += v[i];
        }
      }
      // Values 0 to 4 are the minima, 5 to 9 the maxima and 10 to 14 the averages; the average of
      // blue, index 3, is value 13.
      for (int i = 0; i < 5; ++i) {
        packet[static_cast<size_t>(i)] = static_cast<float>(lo[i]);
        packet[static_cast<size_t>(5 + i)] = static_cast<float>(hi[i]);
        packet[static_cast<size_t>(10 + i)] = static_cast<float>(sum[i] / static_cast<double>(pixels));
      }
    }
    if (auxValues != nullptr || auxValuesCount != nullptr) {
      float* values = copyFloats(packet);
      char* counts = h.buffers.allocate(2 * sizeof(int));
      // The number of packets, then the length of that packet.
      int countValues[2] = {1, 15};
      std::memcpy(counts, countValues, sizeof(countValues));
      // An array the caller gave no output for is released at once, since nobody else would learn
      // its address to release it.
      if (auxValues != nullptr)
        *auxValues = values;
      else
        h.buffers.release(reinterpret_cast<char*>(values));
      if (auxValuesCount != nullptr)
        *auxValuesCount = reinterpret_cast<int*>(counts);
      else
        h.buffers.release(counts);
    }
    return image.detected ? 1 : 0;
  });
}

int simGetJointPosition(int objectHandle, float* position) {
  return guarded(__func__, -1, [&](const char* function) {
    const SceneObject* j = jointOrReport(function, objectHandle);
    // A null output gives -1 without a report; a handle that is no joint has been reported by
    // jointOrReport.
    if (j == nullptr || position == nullptr) return -1;
    *position = static_cast<float>(j->joint.position);
    return 1;
  });
}

int simJointGetForce(int jointHandle, float* forceOrTorque) {
  return guarded(__func__, -1, [&](const char* function) {
    const SceneObject* j = jointOrReport(function, jointHandle);
    if (j == nullptr || forceOrTorque == nullptr) return -1;
    *forceOrTorque = static_cast<float>(j->joint.force);
    return 1;
  });
}

int simSetJointTargetPosition(int objectHandle, float targetPosition) {
  return guarded(__func__, -1, [&](const char* function) {
    SceneObject* j = jointOrReport(function, objectHandle);
    // NaN and infinite targets are refused without a report, and the joint keeps its previous
    // target and mode.
    if (j == nullptr || !std::isfinite(targetPosition)) return -1;
    // The latest kind of command decides how the motor is driven, so a joint answers both
    // position and velocity commands whatever mode the scene file gave it.
    j->joint.targetPosition = targetPosition;
    j->joint.mode = JointMode::Position;
    return 1;
  });
}

int simSetJointTargetVelocity(int objectHandle, float targetVelocity) {
  return guarded(__func__, -1, [&](const char* function) {
    SceneObject* j = jointOrReport(function, objectHandle);
    if (j == nullptr || !std::isfinite(targetVelocity)) return -1;
    // The position target stays stored, but the mode set next makes velocity the kind of command
    // in force.
    j->joint.targetVelocity = targetVelocity;
    j->joint.mode = JointMode::Velocity;
    return 1;
  });
}

int simSetJointForce(int objectHandle, float forceOrTorque) {
  return guarded(__func__, -1, [&](const char* function) {
    SceneObject* j = jointOrReport(function, objectHandle);
    if (j == nullptr || !std::isfinite(forceOrTorque)) return -1;
    // The limit is kept as a magnitude, so -20 and 20 both set 20.
    j->joint.maxForce = std::fabs(forceOrTorque);
    return 1;
  });
}

}  // extern "C"

#if QHOST_PROFILE >= 44
extern "C" {

int simAddLog(const char* pluginName, int verbosityLevel, const char* logMsg) {
  return guarded(__func__, -1, [&](const char* function) {
    if (logMsg == nullptr) return failed(function, "null message");
    // Log lines go to standard output, while the host's own error reports go to standard error.
    std::printf("[%s:%d] %s\n", pluginName == nullptr ? "CoppeliaSim" : pluginName, verbosityLevel, logMsg);
    return 1;
  });
}

#ifndef QHOST_WITHOUT_GET_INT32_PARAM
// Thread rule and null check are those of the older call, and errors are reported under its name.
int simGetInt32Param(int parameter, int* intState) { return simGetIntegerParameter(parameter, intState); }
#endif

int simGetObject(const char* objectPath, int /*index*/, int /*proxy*/, int options) {
  return guarded(__func__, -1, [&](const char* function) {
    // A path names the object from the root ("/Arm"); this host's names are unique.
    const char* name = objectPath == nullptr ? "" : (objectPath[0] == '/' ? objectPath + 1 : objectPath);
    // One leading slash at most is dropped and the rest is looked up as one name: "/Arm" finds
    // Arm, while "/Arm/Joint" looks for "Arm/Joint".
    int handle = host().scene.handleOf(name);
    // Bit 0 of options lets a caller probe for an object: a missing one still gives the negative
    // handle, but nothing is reported.
    if (handle < 0 && (options & 1) == 0) report(function, std::string("no object at '") + name + "'");
    return handle;
  });
}

// Both give the whole picture: pos and size are not taken.
unsigned char* simGetVisionSensorImg(int sensorHandle, int /*options*/, CutOff /*rgbaCutOff*/, const int* /*pos*/,
                                     const int* /*size*/, int* resolution) {
  return guarded(__func__, static_cast<unsigned char*>(nullptr), [&](const char* function) -> unsigned char* {
    const SceneObject* o = visionSensorOrReport(function, sensorHandle);
    if (o == nullptr) return nullptr;
    const std::vector<float>& rgb = currentImage(host(), sensorHandle).rgb;
    char* b = host().buffers.allocate(rgb.size());
    // Scales colours of 0 to 1 to bytes and cuts off the fraction, so 0.5 becomes 127. The buffer
    // has one byte for each colour value, three for each pixel.
    for (size_t i = 0; i < rgb.size(); ++i) b[i] = static_cast<char>(static_cast<unsigned char>(rgb[i] * 255.0f));
    if (resolution != nullptr) {
      resolution[0] = o->vision.width;
      resolution[1] = o->vision.height;
    }
    return reinterpret_cast<unsigned char*>(b);
  });
}

float* simGetVisionSensorDepth(int sensorHandle, int options, const int* /*pos*/, const int* /*size*/,
                               int* resolution) {
  return guarded(__func__, static_cast<float*>(nullptr), [&](const char* function) -> float* {
    const SceneObject* o = visionSensorOrReport(function, sensorHandle);
    if (o == nullptr) return nullptr;
    // A copy, because the conversion to metres below must not change the image that the host keeps
    // for other calls.
    std::vector<float> depth = currentImage(host(), sensorHandle).depth;
    // Bit 0: distances in metres instead of the 0..1 of the clipping range.
    const double nearPlane = o->vision.nearPlane, farPlane = o->vision.farPlane;
    // Linear between the planes: with near 0.1 and far 10.1, a depth of 0.25 becomes 0.1 + 0.25 *
    // 10 = 2.6.
    if ((options & 1) != 0)
      for (float& d : depth) d = static_cast<float>(nearPlane + d * (farPlane - nearPlane));
    if (resolution != nullptr) {
      resolution[0] = o->vision.width;
      resolution[1] = o->vision.height;
    }
    return copyFloats(depth);
  });
}

}  // extern "C"
#endif

#if QHOST_PROFILE >= 46
// The double-precision twins, over the same state (which the host keeps in
// double) as their single-precision originals.
extern "C" {

QHOST_EXPORT double simGetSimulationTime_D() {
  return guarded(__func__, -1.0, [](const char*) {
    const HostState& h = host();
    // Multiplied in double instead of widening the float result of simGetSimulationTime: 200 steps
    // of 0.05 give 10 seconds.
    return static_cast<double>(h.steps) * h.timeStep;
  });
}

QHOST_EXPORT double simGetSimulationTimeStep_D() {
  return guarded(__func__, -1.0, [](const char*) { return host().timeStep; });
}

QHOST_EXPORT int simGetObjectPosition_D(int objectHandle, int relativeToObjectHandle, double* position) {
  return guarded(__func__, -1, [&](const char* function) {
    Pose pose;
    if (position == nullptr || !relativePose(function, objectHandle, relativeToObjectHandle, pose)) return -1;
    // Same pose as in the float version, without the rounding.
    position[0] = pose.pos.x;
    position[1] = pose.pos.y;
    position[2] = pose.pos.z;
    return 1;
  });
}

QHOST_EXPORT int simGetObjectOrientation_D(int objectHandle, int relativeToObjectHandle, double* eulerAngles) {
  return guarded(__func__, -1, [&](const char* function) {
    Pose pose;
    if (eulerAngles == nullptr || !relativePose(function, objectHandle, relativeToObjectHandle, pose)) return -1;
    Vec3 e = eulerFromRotation(pose.rot);
    eulerAngles[0] = e.x;
    eulerAngles[1] = e.y;
    eulerAngles[2] = e.z;
    return 1;
  });
}

QHOST_EXPORT int simGetJointPosition_D(int objectHandle, double* position) {
  return guarded(__func__, -1, [&](const char* function) {
    const SceneObject* j = jointOrReport(function, objectHandle);
    if (j == nullptr || position == nullptr) return -1;
    *position = j->joint.position;
    return 1;
  });
}

QHOST_EXPORT int simSetJointTargetPosition_D(int objectHandle, double targetPosition) {
  // The target is rounded to float on the way, and the finite check then sees the rounded value.
  // Failures are reported under the float call's name.
  return simSetJointTargetPosition(objectHandle, static_cast<float>(targetPosition));
}

QHOST_EXPORT int simSetJointTargetVelocity_D(int objectHandle, double targetVelocity) {
  // Goes through the float call too, so it also switches the joint to velocity mode.
  return simSetJointTargetVelocity(objectHandle, static_cast<float>(targetVelocity));
}

}  // extern "C"
#endif

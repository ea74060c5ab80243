#pragma once
// The host API, faked in the test's process: while a Scope lives, every host
// function pointer of the plug-in points at a fake that works on the scope's
// State and records the call. Tests set the state up (a scene, tube
// messages, vision sensors, joints, dialog answers), may point a single
// function elsewhere for the scope's lifetime, and read back what was called
// and which host buffers are still held.
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fakehost {

struct Object {
  std::string name;
  int type = 0;
  std::vector<int> children;
};

// A vision sensor: its resolution, colour image and depth buffer.
struct Sensor {
  int resolutionResult = 1;  // negative: the resolution request fails
  int width = 0;
  int height = 0;
  bool giveImage = true;
  bool giveDepth = true;
  int checkResult = 0;       // result of simCheckVisionSensor
  std::vector<float> rgb;    // width * height * 3
  std::vector<float> depth;  // width * height
};

struct Call {
  std::string function;
  int handle = -1;   // the object, sensor, joint, tube, dialog or menu item it was given; -1 for none
  std::string text;  // the function and its arguments, blank-separated; a release names the kind of
                     // buffer it released after a colon ("simReleaseBuffer:image")
};

struct SetCall {
  std::string function;
  int handle;
  float value;
};

struct State {
  std::vector<Call> calls;  // in call order

  int errorReportMode = 3;
  // Handed out (and cleared) by simGetLastError while the mode is not 0;
  // empty: no error kept.
  std::string lastError;
  int version = 30201;
  float simulationTime = 0.0f;
  float timeStep = 0.05f;
  int startResult = 1;
  int pauseResult = 1;
  int stopResult = 1;
  int loadSceneResult = -1;
  // Kept as the last error ("simLoadScene: " and this) by a failing load
  // while the error-report mode is not 0.
  std::string loadSceneError;

  int nextMenuHandle = 40;
  int nextDialogHandle = 0;
  std::map<int, int> dialogResults;         // missing: -1 (unknown handle)
  std::map<int, std::string> dialogInputs;  // missing: no input

  std::map<int, Object> objects;                   // by handle
  std::map<std::string, int> nameSuffixes;         // missing: -1
  std::map<int, std::vector<float>> positions;     // object handle -> x, y, z in the world
  std::map<int, std::vector<float>> orientations;  // object handle -> the three angles in the world
  bool setPoseFails = false;  // the position and orientation setters (which write the two tables above) answer -1

  std::map<std::string, int> tubeHandles;            // tube name -> handle; missing: opened as nextTube
  int nextTube = 500;
  std::map<int, std::deque<std::string>> tubeMessages;  // tube handle -> messages waiting, oldest first
  std::vector<int> closedTubes;                        // tube handles given to simTubeClose, in order

  std::map<int, float> jointPositions;  // missing: the read fails
  std::map<int, float> jointForces;     // missing: the read fails
  std::vector<SetCall> setCalls;        // target positions, velocities and forces sent

  std::map<int, Sensor> sensors;      // by handle
  std::vector<int> checkEntities;     // entity handles given to simCheckVisionSensor
  bool checkOutputsWereNull = true;   // both out pointers were null on every call

  // Buffers handed out and not yet released, with their kind ("lastError", "dialogInput",
  // "objectName", "tubeMessage", "image", "depth", "auxValues",
  // "auxValuesCount"), and how many were released.
  std::map<char*, std::string> outstanding;
  int released = 0;
};

// The fake for its lifetime, with a fresh state; afterwards the host function
// pointers are what they were before and the buffers still held are freed.
// One scope at a time.
class Scope {
 public:
  Scope();
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
  State& host();

 private:
  struct Saved;
  Saved* saved_;
};

// The state of the scope alive.
State& state();

// Adds an object; returns its handle. parent -1 adds it at the top.
int addObject(int handle, const std::string& name, int type, int parent = -1);

// The texts of the calls, all of them or those that start with prefix.
std::vector<std::string> callTexts();
std::vector<std::string> callsStartingWith(const std::string& prefix);
// The calls of the vision sensor functions, by name, and the releases of the
// buffers they handed out ("simReleaseBuffer:image"), in call order.
std::vector<std::string> visionCalls();

}  // namespace fakehost

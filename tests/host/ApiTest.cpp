// The C API of libv_rep.so and its control interface, as a plug-in and the host program use them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "base/HostFunctionList.h"
#include "host/Control.h"
#include "tests/support/TestSupport.h"

// Runs the simulator library inside the test process, calling the sim functions as a plug-in does
// and the qhost functions as the host program does. Both sides work on one process-wide host, so a
// test starts by resetting it and loading a scene. A run goes from start through single steps to a
// requested stop, and endRun then completes it and restores the scene. Buffers returned by the sim
// functions belong to the caller, and the tests end by checking that none is outstanding.
#define DECLARE_IMPORT(result, name, params) extern "C" result name params;
// The list supplies result type, name and parameters of each host function, so this one line
// declares them all with C linkage and the calls below bind directly to the library.
QUILLON_HOST_FUNCTIONS(DECLARE_IMPORT)
#undef DECLARE_IMPORT

namespace {

// Base stands at (1, 0, 0) turned a quarter about z, so the tip, 1 ahead of the joint, is at (1,
// 1, 0.5) in the world. The camera sits at the origin looking along +x: the red box's near face is
// at 2.2 - 0.2 = 2.0 and the wall's at 1.6 - 0.1 = 1.5. Near 0.1 and far 4.1 give a depth range of
// 4. Many expected numbers below follow from these values, so a change here moves them.
const char kScene[] = R"({"objects": [
  {"name": "Base", "type": "dummy", "position": [1, 0, 0], "orientation": [0, 0, 1.5707963267948966],
   "children": [
     {"name": "Joint", "type": "joint", "position": [0, 0, 0.5], "maxVelocity": 1.0,
      "children": [
        {"name": "Tip", "type": "dummy", "position": [1, 0, 0]},
        {"name": "Gyro#2", "type": "dummy", "model": "gyro"}]},
     {"name": "Slider", "type": "joint", "joint": "prismatic", "mode": "velocity", "limits": [0, 0.2]}]},
  {"name": "Camera", "type": "visionSensor", "resolution": [32, 24], "near": 0.1, "far": 4.1,
   "orientation": [1.5707963267948966, 1.5707963267948966, 0]},
  {"name": "Red", "type": "shape", "shape": "box", "size": [0.4, 0.4, 0.4], "color": [1, 0, 0], "position": [2.2, 0, 0]},
  {"name": "Accelerometer", "type": "dummy", "model": "accelerometer"},
  {"name": "Hokuyo", "type": "dummy", "model": "rangeScanner", "scanPoints": 3, "scanAngle": 1.0,
   "position": [0, 5, 0], "children": [{"name": "Hokuyo_sensor", "type": "proximitySensor", "range": 3}]},
  {"name": "Wall", "type": "shape", "shape": "box", "size": [0.2, 10, 2], "position": [1.6, 5, 0]}
]})";

// Gives each test a freshly reset host with the scene above loaded and the simulation stopped.
class Api : public ::testing::Test {
 protected:
  qtest::TempDir dir;
  std::string scenePath;

  void SetUp() override {
    // Some tests finish in the middle of a run, and a scene can't be loaded then, so the reset has
    // to come first. It also turns error reporting back on, which is why the parameter is set
    // after it.
    qhost::resetHost();
    simSetIntegerParameter(0, 0);  // keep the expected failures quiet
    scenePath = qtest::writeFile(dir.file("scene.json"), kScene);
    ASSERT_EQ(1, simLoadScene(scenePath.c_str()));
  }
  // Fails a test that leaves any handed-out buffer unreleased. It also runs after a fatal
  // assertion, so a leak reported here can be a consequence of an earlier failure.
  void TearDown() override { EXPECT_EQ(0u, qhost::outstandingBuffers()); }

  int handle(const char* name) { return simGetObjectHandle(name); }
  // Copies the text before giving the buffer back, so callers can compare names without owning
  // anything. An unknown handle yields the marker "<null>".
  std::string name(int h) {
    char* n = simGetObjectName(h);
    if (n == nullptr) return "<null>";
    std::string s = n;
    EXPECT_EQ(1, simReleaseBuffer(n));
    return s;
  }
  // Returns void because ASSERT_TRUE needs that. A failed step leaves only this helper; the
  // calling test carries on.
  void steps(int n) {
    for (int i = 0; i < n; ++i) ASSERT_TRUE(qhost::stepSimulation());
  }
  // Takes one message off the tube and returns it as floats; the size reported by the host is in
  // bytes. An empty vector means that no message was waiting.
  std::vector<float> readTube(int tube) {
    int size = -1;
    char* m = simTubeRead(tube, &size);
    if (m == nullptr) return {};
    std::vector<float> out(static_cast<size_t>(size) / sizeof(float));
    std::memcpy(out.data(), m, out.size() * sizeof(float));
    EXPECT_EQ(1, simReleaseBuffer(m));
    return out;
  }
};

}  // namespace

TEST_F(Api, LoadSceneResults) {
  EXPECT_EQ(-1, simLoadScene(dir.file("missing.json").c_str()));
  EXPECT_EQ(-1, simLoadScene(qtest::writeFile(dir.file("bad.json"), "{\"objects\": [").c_str()));
  EXPECT_EQ(-1, simLoadScene(qtest::writeFile(dir.file("noname.json"), "{\"objects\": [{\"type\": \"dummy\"}]}").c_str()));
  EXPECT_EQ(-1, simLoadScene(nullptr));
  EXPECT_GE(handle("Tip"), 0);  // failed loads keep the scene
  EXPECT_EQ(1, simLoadScene(qtest::writeFile(dir.file("one.json"), "{\"objects\": [{\"name\": \"Only\", \"type\": \"dummy\"}]}").c_str()));
  EXPECT_EQ(-1, handle("Tip"));
  // A successful load replaces the whole scene and numbers its objects from 0 again, so handles
  // obtained before it must not be used any more.
  EXPECT_EQ(0, handle("Only"));
  EXPECT_EQ(1, simStartSimulation());
  EXPECT_EQ(-1, simLoadScene(scenePath.c_str()));  // not while running
  EXPECT_EQ(1, simStopSimulation());
  EXPECT_EQ(-1, simLoadScene(scenePath.c_str()));  // stop requested, not yet ended
  qhost::endRun();
  EXPECT_EQ(1, simLoadScene(scenePath.c_str()));
}

// A failure's reason is kept only while errors are reported, and handed out
// once, in a buffer of the caller's.
TEST_F(Api, TheLastErrorIsKeptWhileReportedAndTakenOnce) {
  const std::string missing = dir.file("missing.json");
  EXPECT_EQ(-1, simLoadScene(missing.c_str()));  // reports off (SetUp)
  EXPECT_EQ(nullptr, simGetLastError());

  simSetIntegerParameter(0, 1);
  EXPECT_EQ(-1, simLoadScene(missing.c_str()));
  // A second failure of another kind: only the latest message is kept, so the one taken below is
  // from this call and not from the load.
  EXPECT_EQ(-1, simGetObjectHandle("Nobody"));
  simSetIntegerParameter(0, 0);
  EXPECT_EQ(nullptr, simGetLastError());  // kept, but not reported now
  simSetIntegerParameter(0, 1);
  char* message = simGetLastError();
  ASSERT_NE(nullptr, message);
  EXPECT_STREQ("simGetObjectHandle: no object named 'Nobody'", message);
  EXPECT_EQ(1, simReleaseBuffer(message));
  EXPECT_EQ(nullptr, simGetLastError());

  EXPECT_EQ(-1, simLoadScene(missing.c_str()));
  EXPECT_EQ(1, simLoadScene(scenePath.c_str()));  // a success keeps the last failure
  message = simGetLastError();
  ASSERT_NE(nullptr, message);
  EXPECT_EQ("simLoadScene: cannot read '" + missing + "': no such file", std::string(message));
  EXPECT_EQ(1, simReleaseBuffer(message));
  simSetIntegerParameter(0, 0);
}

// A result of 1 means that the call changed the state, and 0 that there was nothing to change. A
// stop is only a request: until endRun completes it, neither a start nor a step is accepted.
TEST_F(Api, SimulationStateMachine) {
  EXPECT_EQ(0, simPauseSimulation());
  EXPECT_EQ(0, simStopSimulation());
  EXPECT_EQ(1, simStartSimulation());
  EXPECT_EQ(0, simStartSimulation());
  EXPECT_TRUE(qhost::takeRunStart());
  // Reading the start mark clears it, so a caller sees each new run once.
  EXPECT_FALSE(qhost::takeRunStart());
  EXPECT_EQ(1, simPauseSimulation());
  EXPECT_EQ(0, simPauseSimulation());
  EXPECT_FALSE(qhost::stepSimulation());  // paused
  EXPECT_EQ(1, simStartSimulation());     // resumed
  EXPECT_FALSE(qhost::takeRunStart());    // a resume is no new run
  EXPECT_TRUE(qhost::stepSimulation());
  EXPECT_EQ(1, simStopSimulation());
  EXPECT_TRUE(qhost::stopRequested());
  EXPECT_EQ(0, simStartSimulation());     // a stop is pending
  EXPECT_FALSE(qhost::stepSimulation());
  qhost::endRun();
  EXPECT_EQ(qhost::SimulationState::Stopped, qhost::simulationState());
  EXPECT_EQ(0, simStopSimulation());
  EXPECT_EQ(1, simStartSimulation());
  EXPECT_EQ(1, simPauseSimulation());
  EXPECT_EQ(1, simStopSimulation());  // stopping from pause
}

TEST_F(Api, TimeAdvancesByTheStepAndReturnsToZero) {
  EXPECT_FLOAT_EQ(0.05f, simGetSimulationTimeStep());
  std::string error;
  EXPECT_TRUE(qhost::setTimeStep(0.01, error));
  EXPECT_FALSE(qhost::setTimeStep(0, error));
  // Zero and NaN are refused without touching the step, as the unchanged 0.01 on the next line
  // shows.
  EXPECT_FALSE(qhost::setTimeStep(NAN, error));
  EXPECT_FLOAT_EQ(0.01f, simGetSimulationTimeStep());
  simStartSimulation();
  EXPECT_FALSE(qhost::setTimeStep(0.02, error));
  EXPECT_NE(std::string::npos, error.find("stopped"));
  steps(30);
  // 30 steps of 0.01 s.
  EXPECT_FLOAT_EQ(0.3f, simGetSimulationTime());
  EXPECT_EQ(30, qhost::stepCount());
  simStopSimulation();
  qhost::endRun();
  EXPECT_EQ(0.0f, simGetSimulationTime());
}

// Parameter 0 controls error reporting and stores whatever integer it is given. Parameter 1 is the
// program version: plug-ins can only read it, and the host side changes it through
// setProgramVersion. Other numbers are refused.
TEST_F(Api, IntegerParameters) {
  int v = -5;
  EXPECT_EQ(1, simGetIntegerParameter(1, &v));
  EXPECT_EQ(30602, v);  // V-REP 3.6.2's, this library's profile
  qhost::setProgramVersion(20603);
  simGetIntegerParameter(1, &v);
  EXPECT_EQ(20603, v);
  EXPECT_EQ(-1, simSetIntegerParameter(1, 40000));
  EXPECT_EQ(1, simSetIntegerParameter(0, 7));
  EXPECT_EQ(1, simGetIntegerParameter(0, &v));
  EXPECT_EQ(7, v);
  simSetIntegerParameter(0, 0);
  EXPECT_EQ(-1, simGetIntegerParameter(2, &v));
  EXPECT_EQ(-1, simSetIntegerParameter(99, 1));
  EXPECT_EQ(-1, simGetIntegerParameter(0, nullptr));
  qhost::resetHost();
  simGetIntegerParameter(0, &v);
  EXPECT_EQ(1, v);  // reporting is on by default
  simSetIntegerParameter(0, 0);
}

TEST_F(Api, ObjectsNamesTypesAndChildren) {
  int base = handle("Base"), joint = handle("Joint"), tip = handle("Tip");
  EXPECT_EQ(-1, handle("Nobody"));
  EXPECT_EQ(-1, simGetObjectHandle(nullptr));
  // The type codes follow from the scene: 0 shape, 1 joint, 4 dummy, 5 proximity sensor, 9 vision
  // sensor.
  EXPECT_EQ(4, simGetObjectType(base));
  EXPECT_EQ(1, simGetObjectType(joint));
  EXPECT_EQ(9, simGetObjectType(handle("Camera")));
  EXPECT_EQ(0, simGetObjectType(handle("Red")));
  EXPECT_EQ(5, simGetObjectType(handle("Hokuyo_sensor")));
  EXPECT_EQ(-1, simGetObjectType(999));
  // Children are indexed from 0 in the order of the scene file. An index past the end or below
  // zero gives -1, so a caller can walk the children until it sees -1.
  EXPECT_EQ(joint, simGetObjectChild(base, 0));
  EXPECT_EQ(handle("Slider"), simGetObjectChild(base, 1));
  EXPECT_EQ(-1, simGetObjectChild(base, 2));
  EXPECT_EQ(-1, simGetObjectChild(base, -1));
  EXPECT_EQ(-1, simGetObjectChild(tip, 0));
  EXPECT_EQ(-1, simGetObjectChild(-1, 0));
  EXPECT_EQ("Gyro#2", name(simGetObjectChild(joint, 1)));
  EXPECT_EQ("<null>", name(555));
  // The suffix is the number after "#"; -1 stands for a name without one. The sensor models use
  // the same number in their tube names.
  EXPECT_EQ(2, simGetNameSuffix("Accelerometer#2"));
  EXPECT_EQ(-1, simGetNameSuffix("Accelerometer"));
  EXPECT_EQ(-1, simGetNameSuffix(nullptr));
  std::string tree = qhost::sceneTree();
  // Each line holds handle, type, name and parent handle, indented by two spaces per level. The
  // handles show the numbering: depth first, with a parent before its children.
  EXPECT_NE(std::string::npos, tree.find("0 4 Base -1\n  1 1 Joint 0\n    2 4 Tip 1\n")) << tree;
}

// Reference -1 means the world. For the tip, Base's quarter turn carries the offset (1, 0, 0.5) to
// (0, 1, 0.5), and adding Base's position gives (1, 1, 0.5). Relative to Base the turn drops out
// and the offset itself comes back.
TEST_F(Api, PosesInTheWorldAndRelativeToObjects) {
  int tip = handle("Tip"), base = handle("Base");
  float p[3], e[3];
  ASSERT_EQ(1, simGetObjectPosition(tip, -1, p));
  EXPECT_NEAR(1, p[0], 1e-6);
  EXPECT_NEAR(1, p[1], 1e-6);
  EXPECT_NEAR(0.5, p[2], 1e-6);
  ASSERT_EQ(1, simGetObjectOrientation(tip, -1, e));
  EXPECT_NEAR(1.5707963, e[2], 1e-6);
  ASSERT_EQ(1, simGetObjectPosition(tip, base, p));
  EXPECT_NEAR(1, p[0], 1e-6);
  EXPECT_NEAR(0, p[1], 1e-6);
  ASSERT_EQ(1, simGetObjectOrientation(tip, base, e));
  EXPECT_NEAR(0, e[2], 1e-6);
  EXPECT_EQ(-1, simGetObjectPosition(999, -1, p));
  EXPECT_EQ(-1, simGetObjectPosition(tip, 999, p));
  EXPECT_EQ(-1, simGetObjectOrientation(tip, -1, nullptr));
}

TEST_F(Api, SettersMoveObjectsWithTheirSubtrees) {
  int tip = handle("Tip"), base = handle("Base");
  float p[3], e[3];
  // Base turned back to the world's axes: the tip keeps its pose relative to the base.
  const float level[3] = {0, 0, 0};
  ASSERT_EQ(1, simSetObjectOrientation(base, -1, level));
  ASSERT_EQ(1, simGetObjectPosition(tip, -1, p));
  // With Base no longer turned, (1, 0, 0) + (1, 0, 0.5) = (2, 0, 0.5).
  EXPECT_NEAR(2, p[0], 1e-6);
  EXPECT_NEAR(0, p[1], 1e-6);
  EXPECT_NEAR(0.5, p[2], 1e-6);
  ASSERT_EQ(1, simGetObjectPosition(tip, base, p));
  EXPECT_NEAR(1, p[0], 1e-6);
  EXPECT_NEAR(0, p[1], 1e-6);

  // The tip, below a joint, put somewhere in the world; its orientation stays.
  const float there[3] = {3, -1, 2};
  ASSERT_EQ(1, simSetObjectPosition(tip, -1, there));
  ASSERT_EQ(1, simGetObjectPosition(tip, -1, p));
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(there[i], p[i], 1e-6) << i;
  ASSERT_EQ(1, simGetObjectOrientation(tip, -1, e));
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(0, e[i], 1e-6) << i;

  // Relative to the base, turned a quarter about z again.
  const float quarter[3] = {0, 0, 1.5707963f};
  ASSERT_EQ(1, simSetObjectOrientation(base, -1, quarter));
  const float ahead[3] = {0.5f, 0, 0};
  ASSERT_EQ(1, simSetObjectPosition(tip, base, ahead));
  ASSERT_EQ(1, simSetObjectOrientation(tip, base, level));
  ASSERT_EQ(1, simGetObjectPosition(tip, -1, p));
  // Half a unit along Base's x axis, which now points along the world's y: (1, 0, 0) + (0, 0.5,
  // 0).
  EXPECT_NEAR(1, p[0], 1e-6);
  EXPECT_NEAR(0.5, p[1], 1e-6);
  ASSERT_EQ(1, simGetObjectOrientation(tip, -1, e));
  EXPECT_NEAR(1.5707963, e[2], 1e-6);
}

TEST_F(Api, OrientationsSetAreTheOnesRead) {
  const float halfPi = 1.5707963267948966f;
  struct Case { float set[3]; float read[3]; };
  // Away from the singular angles the triple that was set is the only one with beta strictly
  // between -pi/2 and pi/2 and the other two within a half turn, so it must come back unchanged.
  const Case cases[] = {
      {{0.1f, 0.2f, 0.3f}, {0.1f, 0.2f, 0.3f}},
      {{-2.5f, -1.2f, 3.0f}, {-2.5f, -1.2f, 3.0f}},
      {{3.1f, 0.0f, -0.7f}, {3.1f, 0.0f, -0.7f}},
      // At beta = +-pi/2 only alpha + gamma (alpha - gamma) is defined, and it is reported in alpha.
      {{0.3f, halfPi, 0.2f}, {0.5f, halfPi, 0.0f}},
      {{0.3f, -halfPi, 0.2f}, {0.1f, -halfPi, 0.0f}},
  };
  int red = handle("Red");
  for (const Case& c : cases) {
    ASSERT_EQ(1, simSetObjectOrientation(red, -1, c.set));
    float e[3];
    ASSERT_EQ(1, simGetObjectOrientation(red, -1, e));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(c.read[i], e[i], 1e-5) << c.set[0] << " " << c.set[1] << " " << i;
  }
}

TEST_F(Api, SettersRefuseBadArgumentsAndChangeNothing) {
  int tip = handle("Tip"), base = handle("Base");
  const float nan[3] = {0, NAN, 0};
  const float inf[3] = {INFINITY, 0, 0};
  const float fine[3] = {1, 2, 3};
  // Both setters have the same signature and must refuse the same input. One non-finite component
  // is enough to reject the whole triple.
  for (auto set : {simSetObjectPosition, simSetObjectOrientation}) {
    EXPECT_EQ(-1, set(999, -1, fine));
    EXPECT_EQ(-1, set(tip, 999, fine));
    EXPECT_EQ(-1, set(tip, -1, nullptr));
    EXPECT_EQ(-1, set(tip, -1, nan));
    EXPECT_EQ(-1, set(tip, base, inf));
  }
  float p[3], e[3];
  ASSERT_EQ(1, simGetObjectPosition(tip, -1, p));
  ASSERT_EQ(1, simGetObjectOrientation(tip, -1, e));
  // The scene file's pose of the tip, read only after all the refused calls, so that a partly
  // applied triple would show up here.
  EXPECT_NEAR(1, p[0], 1e-6);
  EXPECT_NEAR(1, p[1], 1e-6);
  EXPECT_NEAR(0.5, p[2], 1e-6);
  EXPECT_NEAR(1.5707963, e[2], 1e-6);
}

// A move shows in the next image; one made during a run is undone when the
// run ends, one made while stopped stays.
TEST_F(Api, MovesShowInImagesAndLastAsLongAsTheScene) {
  int camera = handle("Camera"), red = handle("Red");
  // Row 12, column 16 of the 32 by 24 image, pixel 400. With three floats per pixel its red value
  // is at index 1200. Column 16 is the first one right of the middle, so the wall on the left
  // doesn't cover it.
  const int centre = 12 * 32 + 16;
  auto centreRed = [&] {
    float* image = simGetVisionSensorImage(camera);
    // -1 can't be a colour, so a missing image is told apart from a black pixel.
    const float value = image == nullptr ? -1.0f : image[3 * centre];
    simReleaseBuffer(reinterpret_cast<char*>(image));
    return value;
  };
  ASSERT_EQ(1.0f, centreRed());
  // The camera looks along +x from the origin: a box at x = -2.2 is out of view, and the centre
  // pixel then shows the background, with red 0.
  const float behind[3] = {-2.2f, 0, 0}, nearer[3] = {1.5f, 0, 0};
  ASSERT_EQ(1, simSetObjectPosition(red, -1, behind));
  EXPECT_EQ(0.0f, centreRed());
  ASSERT_EQ(1, simSetObjectPosition(red, -1, nearer));
  EXPECT_EQ(1.0f, centreRed());

  simStartSimulation();
  steps(1);
  ASSERT_EQ(1, simSetObjectPosition(red, -1, behind));
  EXPECT_EQ(0.0f, centreRed());
  steps(1);
  simStopSimulation();
  qhost::endRun();
  float p[3];
  ASSERT_EQ(1, simGetObjectPosition(red, -1, p));
  // The end of the run restores the state at its start, 1.5, and not the 2.2 of the scene file,
  // because the move to 1.5 was made while stopped.
  EXPECT_NEAR(1.5, p[0], 1e-6);
  EXPECT_EQ(1.0f, centreRed());
}

// Joints are driven by targets set through the API, and their children's poses follow. Base runs
// at the default step of 0.05 s, so the joint's limit of 1 rad/s allows 0.05 rad a step.
TEST_F(Api, JointsFollowTargetsAndMoveTheirChildren) {
  int joint = handle("Joint"), tip = handle("Tip"), slider = handle("Slider");
  float v = -1;
  EXPECT_EQ(-1, simGetJointPosition(tip, &v));
  EXPECT_EQ(-1, simSetJointTargetPosition(tip, 1));
  EXPECT_EQ(-1, simJointGetForce(999, &v));
  ASSERT_EQ(1, simSetJointTargetPosition(joint, 1.5707963f));
  ASSERT_EQ(1, simSetJointTargetVelocity(slider, 0.1f));
  simStartSimulation();
  steps(10);  // half a second at 1 rad/s
  ASSERT_EQ(1, simGetJointPosition(joint, &v));
  EXPECT_NEAR(0.5, v, 1e-5);
  ASSERT_EQ(1, simJointGetForce(joint, &v));
  EXPECT_TRUE(std::isfinite(v));
  steps(30);
  simGetJointPosition(joint, &v);
  EXPECT_NEAR(1.5707963, v, 1e-5);
  float p[3];
  simGetObjectPosition(tip, -1, p);  // the tip turned a quarter with the joint
  // Base's quarter turn and the joint's add up to a half turn, so the tip's offset points along
  // -x: (1, 0, 0) + (-1, 0, 0.5) = (0, 0, 0.5).
  EXPECT_NEAR(0, p[0], 1e-5);
  EXPECT_NEAR(0, p[1], 1e-5);
  simGetJointPosition(slider, &v);
  EXPECT_NEAR(0.2, v, 1e-6);  // held at its upper limit
  EXPECT_EQ(1, simSetJointForce(joint, 0));
  // A new target alone doesn't move the joint: with the force limit at 0 it stays at pi/2.
  simSetJointTargetPosition(joint, 0);
  steps(5);
  simGetJointPosition(joint, &v);
  EXPECT_NEAR(1.5707963, v, 1e-5);  // no force, no motion
  simStopSimulation();
  qhost::endRun();
  simGetJointPosition(joint, &v);
  EXPECT_EQ(0.0f, v);  // the scene is back as the run found it
  simGetObjectPosition(tip, -1, p);
  EXPECT_NEAR(1, p[1], 1e-6);
  // The target and force given while stopped were part of that scene; the run's own changes are gone.
  simStartSimulation();
  steps(10);
  simGetJointPosition(joint, &v);
  EXPECT_NEAR(0.5, v, 1e-5);
}

// Images and depth buffers start at the bottom left pixel and end at the top right one. Handles
// that are no vision sensor give -1 or a null pointer, so there is nothing to release for them.
TEST_F(Api, VisionSensorImagesAndDepth) {
  int camera = handle("Camera");
  int res[2] = {0, 0};
  EXPECT_EQ(-1, simGetVisionSensorResolution(handle("Red"), res));
  ASSERT_EQ(1, simGetVisionSensorResolution(camera, res));
  EXPECT_EQ(32, res[0]);
  EXPECT_EQ(24, res[1]);
  EXPECT_EQ(nullptr, simGetVisionSensorImage(handle("Red")));
  EXPECT_EQ(nullptr, simGetVisionSensorDepthBuffer(-1));
  float* image = simGetVisionSensorImage(camera);
  float* depth = simGetVisionSensorDepthBuffer(camera);
  ASSERT_NE(nullptr, image);
  ASSERT_NE(nullptr, depth);
  int centre = 12 * 32 + 16;
  EXPECT_EQ(1.0f, image[3 * centre]);
  EXPECT_EQ(0.0f, image[3 * centre + 1]);
  // Depth is stored as a fraction of the range from near to far. The box's face at 2.0 gives 1.9 /
  // 4 = 0.475, and 1.0 means that nothing was hit before the far plane.
  EXPECT_NEAR((2.0 - 0.1) / 4.0, depth[centre], 1e-5);
  EXPECT_EQ(1.0f, depth[32 * 24 - 1]);  // top right: nothing on that side
  EXPECT_NEAR((1.5 - 0.1) / 4.0, depth[0], 1e-2);  // bottom left: the wall on the left
  EXPECT_EQ(1, simReleaseBuffer(reinterpret_cast<char*>(image)));
  EXPECT_EQ(1, simReleaseBuffer(reinterpret_cast<char*>(depth)));
}

TEST_F(Api, CheckVisionSensorGivesOnePacketOfStatistics) {
  float* values = nullptr;
  int* counts = nullptr;
  ASSERT_EQ(1, simCheckVisionSensor(handle("Camera"), -2, &values, &counts));
  ASSERT_NE(nullptr, values);
  ASSERT_NE(nullptr, counts);
  EXPECT_EQ(1, counts[0]);
  // Three groups of five values: minimum, maximum and average. Within a group red comes second and
  // depth last, so index 6 is 5 + 1, the maximum red, and index 11 is 10 + 1, the average red.
  EXPECT_EQ(15, counts[1]);
  EXPECT_EQ(0.0f, values[1]);  // minimum red: the background
  EXPECT_EQ(1.0f, values[6]);  // maximum red: the box
  EXPECT_EQ(1.0f, values[9]);  // maximum depth: nothing seen somewhere
  EXPECT_GT(values[11], 0.0f);
  EXPECT_LT(values[11], 1.0f);
  EXPECT_EQ(1, simReleaseBuffer(reinterpret_cast<char*>(values)));
  EXPECT_EQ(1, simReleaseBuffer(reinterpret_cast<char*>(counts)));
  // Marker addresses that are compared but never dereferenced. They show that a failed call leaves
  // both output pointers alone, so callers must initialise them before they decide what to
  // release.
  float* untouchedValues = reinterpret_cast<float*>(0x1);
  int* untouchedCounts = reinterpret_cast<int*>(0x1);
  EXPECT_EQ(-1, simCheckVisionSensor(handle("Red"), -2, &untouchedValues, &untouchedCounts));
  EXPECT_EQ(reinterpret_cast<float*>(0x1), untouchedValues);
  EXPECT_EQ(reinterpret_cast<int*>(0x1), untouchedCounts);
}

TEST_F(Api, ImagesFollowTheMovingScene) {
  int camera = handle("Camera");
  simStartSimulation();
  steps(1);
  float* before = simGetVisionSensorImage(camera);
  float* again = simGetVisionSensorImage(camera);
  ASSERT_NE(nullptr, before);
  EXPECT_NE(before, again);  // each call hands out a buffer of its own
  // Nothing moved between the two calls, so the contents must be equal byte for byte. Both buffers
  // have to be alive for this comparison, hence the releases come after it.
  EXPECT_EQ(0, std::memcmp(before, again, 32 * 24 * 3 * sizeof(float)));
  simReleaseBuffer(reinterpret_cast<char*>(before));
  simReleaseBuffer(reinterpret_cast<char*>(again));
}

TEST_F(Api, SensorModelsWriteIntoTubesEveryStep) {
  // A tube's name tells which model feeds it. Accelerometer and gyro use the object's name suffix,
  // so "Accelerometer" without one writes to -1 and "Gyro#2" to 2. The range scanner uses its
  // object name followed by _HOKUYO.
  int accel = simTubeOpen(0, "accelerometerData-1", 4096, 0);
  int gyro = simTubeOpen(0, "gyroData2", 4096, 0);
  int range = simTubeOpen(0, "Hokuyo_HOKUYO", 4096, 0);
  ASSERT_GE(accel, 0);
  ASSERT_GE(gyro, 0);
  ASSERT_GE(range, 0);
  EXPECT_EQ(-1, simTubeOpen(0, "", 4096, 0));
  // An odd start value, to prove that reading an empty tube doesn't write the size.
  int size = -7;
  EXPECT_EQ(nullptr, simTubeRead(accel, &size));
  EXPECT_EQ(-7, size);
  EXPECT_EQ(nullptr, simTubeRead(999, &size));
  // 10 rad is far out of reach in three steps, so the joint is still turning at full speed when
  // the last gyro reading is made.
  simSetJointTargetPosition(handle("Joint"), 10);  // turn at the joint's 1 rad/s
  simStartSimulation();
  // Each step puts one message into each matching tube. Three steps therefore allow three reads,
  // and the fourth finds the tube empty.
  steps(3);
  std::vector<float> a = readTube(accel);
  ASSERT_EQ(3u, a.size());
  EXPECT_NEAR(0, a[0], 1e-5);
  EXPECT_NEAR(0, a[1], 1e-5);
  EXPECT_NEAR(9.81, a[2], 1e-5);
  EXPECT_EQ(3u, readTube(accel).size());
  EXPECT_EQ(3u, readTube(accel).size());
  EXPECT_TRUE(readTube(accel).empty());
  // Takes off the first two readings to get at the third.
  readTube(gyro);
  readTube(gyro);
  std::vector<float> w = readTube(gyro);
  ASSERT_EQ(3u, w.size());
  EXPECT_NEAR(1.0, w[2], 1e-4);  // the gyro turns with the joint about its own z
  std::vector<float> scan = readTube(range);
  // Three points of x, y and z. A scan angle of 1.0 spread over three points gives the directions
  // -0.5, 0 and 0.5 rad, so the middle point starts at index 3. The last point's y is at index 7:
  // 1.5 * tan(0.5), about 0.82.
  ASSERT_EQ(9u, scan.size());  // 3 points
  EXPECT_NEAR(1.5, scan[3], 1e-5);  // the wall's face is 1.5 m ahead
  EXPECT_NEAR(0, scan[4], 1e-5);
  EXPECT_NEAR(1.5 * std::tan(0.5), scan[7], 1e-4);
}

// Both the header and the name have to match. One tube has the wrong suffix, the other has the
// right name under header 1, and neither receives anything although the accelerometer writes at
// every step.
TEST_F(Api, TubeOfAnotherNameStaysEmpty) {
  int other = simTubeOpen(0, "accelerometerData2", 16, 0);
  int header = simTubeOpen(1, "accelerometerData-1", 16, 0);
  simStartSimulation();
  steps(2);
  int size = 0;
  EXPECT_EQ(nullptr, simTubeRead(other, &size));
  EXPECT_EQ(nullptr, simTubeRead(header, &size));
}

TEST_F(Api, MenuItemsAndLabels) {
  int items[2] = {-1, -1};
  EXPECT_EQ(-1, simAddModuleMenuEntry("Pelluna", 1, nullptr));
  ASSERT_EQ(1, simAddModuleMenuEntry("Pelluna", 1, items));
  // Each call adds one item and writes one handle, so the second call gets the address of the
  // second element.
  ASSERT_EQ(1, simAddModuleMenuEntry("Pelluna", 1, items + 1));
  EXPECT_GE(items[0], 0);
  EXPECT_NE(items[0], items[1]);
  EXPECT_EQ(1, simSetModuleMenuItemState(items[0], 1, "Add Robot RTC"));
  EXPECT_EQ(1, simSetModuleMenuItemState(items[1], 0, "Add Range RTC"));
  EXPECT_EQ(-1, simSetModuleMenuItemState(42, 1, "x"));
  std::string error;
  EXPECT_EQ(items[0], qhost::menuItemByLabel("Add Robot RTC", error));
  // A disabled item is refused just like an unknown label; only the error text tells the two cases
  // apart.
  EXPECT_EQ(-1, qhost::menuItemByLabel("Add Range RTC", error));
  EXPECT_NE(std::string::npos, error.find("disabled"));
  EXPECT_EQ(-1, qhost::menuItemByLabel("Add Gyro RTC", error));
  EXPECT_NE(std::string::npos, error.find("no menu item"));
}

// A dialog's result is 0 while it waits, 1 once answered and 2 once cancelled. The host side
// answers or cancels without naming a handle, gets back the handle of the dialog concerned, and
// gets -1 when none is open.
TEST_F(Api, DialogFlow) {
  EXPECT_EQ(-1, simGetDialogResult(0));
  EXPECT_EQ(nullptr, simGetDialogInput(0));
  EXPECT_EQ(-1, qhost::answerDialog("nobody asked"));
  int name = simDisplayDialog("Input Item", "Input Camera Model Name", 1, "", nullptr, nullptr, nullptr);
  ASSERT_GE(name, 0);
  EXPECT_EQ(0, simGetDialogResult(name));
  EXPECT_EQ(name, qhost::answerDialog("ArmCamera"));
  EXPECT_EQ(1, simGetDialogResult(name));
  char* input = simGetDialogInput(name);
  ASSERT_NE(nullptr, input);
  EXPECT_STREQ("ArmCamera", input);
  EXPECT_EQ(1, simReleaseBuffer(input));
  int element = -9;
  int arg = simDisplayDialog("Input Argument of RTC", "text", 1, "preset", nullptr, nullptr, &element);
  EXPECT_NE(name, arg);
  EXPECT_EQ(arg, element);
  // The preset text can be read before anyone answers. The result, not the input, tells whether
  // the user has confirmed it.
  input = simGetDialogInput(arg);
  EXPECT_STREQ("preset", input);
  simReleaseBuffer(input);
  EXPECT_EQ(arg, qhost::cancelDialog());
  EXPECT_EQ(2, simGetDialogResult(arg));
  EXPECT_EQ(-1, qhost::cancelDialog());
}

// The host looks a pointer up among the buffers it has handed out. Stack memory, null and a buffer
// already given back are therefore refused with -1, and two calls for the same name give two
// buffers that are released separately.
TEST_F(Api, BuffersAreReleasedOnceAndForeignPointersRefused) {
  char* a = simGetObjectName(handle("Tip"));
  char* b = simGetObjectName(handle("Tip"));
  EXPECT_EQ(2u, qhost::outstandingBuffers());
  char local[4];
  EXPECT_EQ(-1, simReleaseBuffer(local));
  EXPECT_EQ(-1, simReleaseBuffer(nullptr));
  EXPECT_EQ(1, simReleaseBuffer(a));
  EXPECT_EQ(-1, simReleaseBuffer(a));
  EXPECT_EQ(1, simReleaseBuffer(b));
}

TEST_F(Api, LargerSensorRendersEveryStep) {
  qtest::writeFile(dir.file("big.json"), R"({"objects": [
    {"name": "Cam", "type": "visionSensor", "resolution": [256, 128], "orientation": [1.5707963, 1.5707963, 0]},
    {"name": "Floor", "type": "shape", "shape": "plane", "position": [0, 0, -1]},
    {"name": "A", "type": "shape", "shape": "sphere", "radius": 0.5, "position": [3, 0, 0], "color": [0, 1, 0]},
    {"name": "B", "type": "shape", "shape": "box", "size": [1, 1, 1], "position": [4, 2, 0]},
    {"name": "C", "type": "shape", "shape": "cylinder", "radius": 0.3, "height": 2, "position": [5, -2, 0]}]})");
  ASSERT_EQ(1, simLoadScene(dir.file("big.json").c_str()));
  int cam = handle("Cam");
  simStartSimulation();
  // Twenty frames, as a 20 Hz camera asks for in one simulated second.
  for (int i = 0; i < 20; ++i) {
    steps(1);
    float* image = simGetVisionSensorImage(cam);
    ASSERT_NE(nullptr, image);
    // Row 64, column 128 of the 256 by 128 image; the + 1 selects green.
    EXPECT_EQ(1.0f, image[3 * (64 * 256 + 128) + 1]);  // the green sphere ahead
    simReleaseBuffer(reinterpret_cast<char*>(image));
  }
}

// Other areas' tests rely on what host/README.md says about examples/arm.json.
TEST(ExampleScene, MatchesItsDescription) {
  qhost::resetHost();
  simSetIntegerParameter(0, 0);
  ASSERT_EQ(1, simLoadScene((qtest::sourceDir() + "/examples/arm.json").c_str()));
  // Expected handle and type of named objects in the example scene. Handles follow the order of
  // the file, so inserting an object there shifts the later ones and breaks code that uses the
  // numbers directly, as the calls with 10 and 20 below do.
  struct Named {
    const char* name;
    int handle;
    int type;
  } objects[] = {{"Floor", 0, 0},          {"Arm", 1, 0},           {"Arm_joint1", 2, 1},    {"Arm_joint2", 5, 1},
                 {"Arm_joint3", 7, 1},     {"Gyro", 4, 4},          {"Accelerometer#2", 9, 4}, {"ArmCamera", 10, 9},
                 {"ArmDepth", 11, 9},      {"RedBox", 12, 0},       {"Hokuyo", 16, 4},       {"Hokuyo_sensor", 17, 5},
                 {"Wall", 18, 0},          {"Accelerometer", 19, 4}, {"PoseMarker", 20, 4}};
  for (const Named& o : objects) {
    EXPECT_EQ(o.handle, simGetObjectHandle(o.name)) << o.name;
    EXPECT_EQ(o.type, simGetObjectType(o.handle)) << o.name;
  }
  float p[3], e[3];
  simGetObjectPosition(20, -1, p);
  simGetObjectOrientation(20, -1, e);
  EXPECT_NEAR(1, p[0], 1e-6);
  EXPECT_NEAR(2, p[1], 1e-6);
  EXPECT_NEAR(0.5, p[2], 1e-6);
  EXPECT_NEAR(1.5708, e[2], 1e-6);

  int accel = simTubeOpen(0, "accelerometerData-1", 4096, 0);
  int accel2 = simTubeOpen(0, "accelerometerData2", 4096, 0);
  int gyro = simTubeOpen(0, "gyroData-1", 4096, 0);
  int range = simTubeOpen(0, "Hokuyo_HOKUYO", 4096, 0);
  simStartSimulation();
  ASSERT_TRUE(qhost::stepSimulation());
  int size = 0;
  for (int tube : {accel, accel2, gyro}) {
    char* m = simTubeRead(tube, &size);
    ASSERT_NE(nullptr, m) << tube;
    // Three floats of 4 bytes. The value itself is checked only for the accelerometer without a
    // suffix.
    EXPECT_EQ(12, size);
    if (tube == accel) {
      float a[3];
      std::memcpy(a, m, sizeof(a));
      EXPECT_NEAR(9.81, a[2], 1e-5);
    }
    simReleaseBuffer(m);
  }
  char* scan = simTubeRead(range, &size);
  ASSERT_NE(nullptr, scan);
  // 181 points of 12 bytes each. Point 90 has 90 neighbours on either side, so it is the one
  // straight ahead.
  ASSERT_EQ(181 * 12, size);
  float middle[3];
  std::memcpy(middle, scan + 90 * 12, sizeof(middle));
  EXPECT_NEAR(2.5, middle[0], 1e-5);
  EXPECT_NEAR(0, middle[1], 1e-5);
  simReleaseBuffer(scan);

  float* image = simGetVisionSensorImage(10);
  ASSERT_NE(nullptr, image);
  int centre = 24 * 64 + 32;
  EXPECT_EQ(1.0f, image[3 * centre]);
  EXPECT_EQ(0.0f, image[3 * centre + 1]);
  int greenColumns = 0, blueColumns = 0;  // the sphere on the left, the blue box on the right
  for (int col = 0; col < 64; ++col) {
    const float* px = image + 3 * (24 * 64 + col);
    // A pixel on the wrong side costs 100, more than the 32 columns of the right side can earn. A
    // single misplaced one therefore makes the total negative and fails the check, which also
    // catches a mirrored image.
    if (px[0] == 0 && px[1] == 1 && px[2] == 0) greenColumns += col < 32 ? 1 : -100;
    if (px[0] == 0 && px[1] == 0 && px[2] == 1) blueColumns += col > 32 ? 1 : -100;
  }
  EXPECT_GT(greenColumns, 0);
  EXPECT_GT(blueColumns, 0);
  simReleaseBuffer(reinterpret_cast<char*>(image));
  float* depth = simGetVisionSensorDepthBuffer(10);
  // The surface in the centre is 1.35 away, with near 0.01 and far 5: 1.34 / 4.99, about 0.27.
  EXPECT_NEAR((1.35 - 0.01) / (5 - 0.01), depth[centre], 1e-5);
  simReleaseBuffer(reinterpret_cast<char*>(depth));
  // These tests don't use the fixture, so nothing else checks for unreleased buffers.
  EXPECT_EQ(0u, qhost::outstandingBuffers());
}

// What a robot component does to the arm's joints: targets of either kind, and force limits.
TEST(ExampleScene, ArmJointsAnswerPositionVelocityAndForceCommands) {
  qhost::resetHost();
  simSetIntegerParameter(0, 0);
  ASSERT_EQ(1, simLoadScene((qtest::sourceDir() + "/examples/arm.json").c_str()));
  // The handles confirmed by the table in the previous test.
  const int joint1 = 2, joint2 = 5, joint3 = 7;
  const float step = 0.05f, maxVelocity = 1.0f;
  ASSERT_EQ(1, simSetJointTargetPosition(joint2, 0.5f));
  ASSERT_EQ(1, simSetJointTargetVelocity(joint1, -0.4f));  // a position-mode joint turns at that speed
  ASSERT_EQ(1, simSetJointForce(joint3, 0.02f));
  ASSERT_EQ(1, simSetJointTargetVelocity(joint3, 1.0f));
  simStartSimulation();
  float previous = 0, position = 0, force = -1;
  int reachedAt = -1;
  for (int i = 1; i <= 20; ++i) {
    ASSERT_TRUE(qhost::stepSimulation());
    ASSERT_EQ(1, simGetJointPosition(joint2, &position));
    EXPECT_LE(position - previous, maxVelocity * step + 1e-6f) << i;  // never faster than its limit
    // Remembers only the first step at which the target is met.
    if (reachedAt < 0 && std::fabs(position - 0.5f) < 1e-5f) reachedAt = i;
    previous = position;
    if (i == 1) {
      ASSERT_EQ(1, simJointGetForce(joint3, &force));
      EXPECT_NEAR(0.02f, force, 1e-6f);  // the motor pushes at its limit
    }
  }
  // 0.5 rad at 0.05 rad a step needs at least ten steps. Fewer would mean that the speed limit was
  // broken, and more than two extra that the joint crept towards its target.
  EXPECT_GE(reachedAt, 10);
  EXPECT_LE(reachedAt, 12);
  ASSERT_EQ(1, simGetJointPosition(joint1, &position));
  // -0.4 rad/s over 20 steps of 0.05 s is -0.4 rad.
  EXPECT_NEAR(-0.4f * 20 * step, position, 1e-5f);
  ASSERT_EQ(1, simJointGetForce(joint1, &force));
  EXPECT_NEAR(0.0f, force, 1e-5f);  // constant speed without friction takes no force
  ASSERT_EQ(1, simGetJointPosition(joint3, &position));
  EXPECT_GT(position, 0.0f);
  // Following at full speed would give 1 rad after these 20 steps; the bound is a quarter of that.
  EXPECT_LT(position, 0.25f * 20 * step);  // a weak motor falls far behind the 1 rad/s asked for
  // A position target replaces the earlier velocity command, and the joint has 20 steps to cover
  // the 0.4 rad back to zero.
  ASSERT_EQ(1, simSetJointTargetPosition(joint1, 0.0f));  // back to position control
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(qhost::stepSimulation());
  ASSERT_EQ(1, simGetJointPosition(joint1, &position));
  EXPECT_NEAR(0.0f, position, 1e-5f);
  ASSERT_EQ(1, simJointGetForce(joint1, &force));
  EXPECT_TRUE(std::isfinite(force));
}

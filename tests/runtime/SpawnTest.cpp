// Spawns against the fake host API, creating probe components registered
// under the plug-in's type names in this process's manager.
#include "runtime/Spawn.h"

#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>
#include <rtm/RTObject.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "runtime/ManagerRunner.h"
#include "runtime/RTCHolder.h"
#include "tests/runtime/ProbeRTC.h"
#include "tests/support/FakeHost.h"
#include "tests/runtime/TestManager.h"

namespace {

// The spawns share one signature, object name and caller's argument in, 0 or -1 out, which lets
// the tables below hold them as plain function pointers.
typedef int (*Spawn)(const std::string&, const std::string&);

// Gives each test a fresh fake scene and an empty holder, while the manager and its components
// live on from test to test. Tests therefore judge what they created against a snapshot taken in
// SetUp, not against the manager's full list.
class SpawnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testmanager::manager();
    // The arguments are handle, name, object type and, where there is one, the parent's handle.
    // The tests below rely on type 1 being what the robot's joint search looks for, 5 what the
    // range spawn needs below its object, and 9 what the camera and depth spawns accept.
    fakehost::addObject(10, "cam1", 9);
    fakehost::addObject(11, "box", 0);
    fakehost::addObject(20, "Arm", 0);
    fakehost::addObject(21, "j1", 1, 20);
    // The link sits between j1 and j2, so j2 is reached only by a search that goes on below
    // objects of another type.
    fakehost::addObject(22, "link", 0, 21);
    fakehost::addObject(23, "j2", 1, 22);
    fakehost::addObject(24, "j3", 1, 20);
    fakehost::addObject(30, "Base", 0);
    fakehost::addObject(40, "Hokuyo", 4);
    fakehost::addObject(41, "Hokuyo_sensor", 5, 40);
    fakehost::addObject(45, "Hokuyo2", 4);
    fakehost::addObject(46, "Hokuyo2_sensor", 5, 45);
    fakehost::addObject(50, "TwoRange", 4);
    fakehost::addObject(51, "TwoRange_a", 5, 50);
    // The second sensor hangs below the first, not beside it, so finding both takes a search that
    // continues beneath a match.
    fakehost::addObject(52, "TwoRange_b", 5, 51);
    fakehost::addObject(60, "NoRange", 4);
    fakehost::addObject(70, "Accelerometer#2", 4);
    fakehost::addObject(71, "Accelerometer", 4);
    fakehost::addObject(72, "Accelerometer#5", 4);
    fakehost::addObject(80, "Gyro", 4);
    fakehost::addObject(81, "Gyro#1", 4);
    fakehost::State& host = fakehost::state();
    // Objects without an entry here, such as "Accelerometer" and "Gyro", get the suffix -1, which
    // shows up in their tube names.
    host.nameSuffixes["Accelerometer#2"] = 2;
    host.nameSuffixes["Accelerometer#5"] = 5;
    host.nameSuffixes["Gyro#1"] = 1;
    // A negative handle makes opening that tube fail. The keys are full tube names, so
    // "gyroData-1" hits the object "Gyro", which has no suffix, and leaves "Gyro#1" usable.
    host.tubeHandles["Hokuyo2_HOKUYO"] = -1;
    host.tubeHandles["accelerometerData5"] = -3;
    host.tubeHandles["gyroData-1"] = -1;
    // Taken last, as the baseline for createdHere(). The duplicated references remain valid to
    // compare with even after the manager has deleted the component behind them.
    for (RTC::RTObject_impl* component : testmanager::manager().getComponents())
      componentsBefore.push_back(RTC::RTObject::_duplicate(component->getObjRef()));
  }
  // Runs after every test of the fixture, so a test may leave components held; the holder is
  // emptied before the fake host's count is checked.
  void TearDown() override {
    rtcHolder().clear();
    EXPECT_TRUE(fakehost::state().outstanding.empty());
  }

  // The printed text is the return value and the spawn's own result goes out through the
  // reference, so one call can be checked for both.
  std::string spawn(Spawn function, const std::string& name, const std::string& argument, int& result) {
    ::testing::internal::CaptureStdout();
    result = function(name, argument);
    return ::testing::internal::GetCapturedStdout();
  }

  // The component held under this name, as the manager knows it.
  RTC::RTObject_impl* held(const std::string& name) {
    // An entry holds only a CORBA reference, so the component object is found by comparing
    // references with those of the manager's components. The answer is null when nothing is held
    // under the name or the manager no longer lists the component.
    for (const HolderEntry& entry : rtcHolder().entries()) {
      if (entry.name != name) continue;
      for (RTC::RTObject_impl* component : testmanager::manager().getComponents()) {
        if (component->getObjRef()->_is_equivalent(entry.rtc.in())) return component;
      }
    }
    return nullptr;
  }
  std::string property(const std::string& name, const std::string& key) {
    RTC::RTObject_impl* component = held(name);
    return component == nullptr ? "<none>" : component->getProperties().getProperty(key);
  }
  // The components of the manager made since the test began. Told apart by
  // their references: earlier tests' exited ones may be deleted meanwhile,
  // and a new one may take the place of one in memory.
  std::vector<RTC::RTObject_impl*> createdHere() {
    std::vector<RTC::RTObject_impl*> created;
    for (RTC::RTObject_impl* component : testmanager::manager().getComponents()) {
      bool before = false;
      for (const RTC::RTObject_var& ref : componentsBefore) before = before || ref->_is_equivalent(component->getObjRef());
      if (!before) created.push_back(component);
    }
    return created;
  }
  size_t componentsCreated() { return createdHere().size(); }
  // Whether the manager has deleted every component created here (an exited
  // one goes at its next clean-up) within the time.
  bool deletedWithin(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (componentsCreated() != 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Counted once more after the loop, so a deletion during the last sleep still counts as in
    // time.
    return componentsCreated() == 0;
  }

  // As a member it is constructed before SetUp runs and destroyed after TearDown, so the fake host
  // is there for the whole test, clean-up included.
  fakehost::Scope fakeHost;
  std::vector<RTC::RTObject_var> componentsBefore;
};

// One refused spawn. The lines are everything the call prints, compared exactly, so even the case
// of "failed" and "Failed", which differs between kinds, matters.
struct FailureCase {
  Spawn function;
  const char* name;
  const char* argument;
  const char* lines;
};

// The rows cover the successive ways to fail: unknown object, wrong type, sensor count, tube and
// creation. The range spawn needs exactly one sensor below its object, so NoRange with none and
// TwoRange with two both fail with the line for a missing handle.
TEST_F(SpawnTest, EveryFailurePrintsItsLineAndCreatesNothing) {
  const FailureCase cases[] = {
      {spawnRobot, "nope", "", " -- Spawning RTC (objectName = nope)\n --- failed to get object handle.\n"},
      {spawnRange, "nope", "", " -- Spawning RTC (objectName = nope)\n --- Failed to get object handle.\n"},
      {spawnCamera, "nope", "", " -- Spawning Camera RTC (objectName = nope)\n --- failed to get object handle.\n"},
      {spawnDepth, "nope", "", " -- Spawning Depth RTC (objectName = nope)\n --- failed to get object handle.\n"},
      {spawnAccelerometer, "nope", "",
       " -- Spawning AccelerometerRTC (objectName = nope)\n --- Failed to get object handle.\n"},
      {spawnGyro, "nope", "", " -- Spawning GyroRTC (objectName = nope)\n --- Failed to get object handle.\n"},
      {spawnObject, "nope", "", " -- Spawning Object RTC (objectName = nope)\n --- failed to get object handle.\n"},
      {spawnCamera, "box", "", " -- Spawning Camera RTC (objectName = box)\n --- Object boxis not Vision Sensor Type.\n"},
      {spawnDepth, "box", "", " -- Spawning Depth RTC (objectName = box)\n --- Object boxis not Vision Sensor Type.\n"},
      {spawnRange, "NoRange", "", " -- Spawning RTC (objectName = NoRange)\n --- Failed to get object handle.\n"},
      {spawnRange, "TwoRange", "", " -- Spawning RTC (objectName = TwoRange)\n --- Failed to get object handle.\n"},
      {spawnRange, "Hokuyo2", "",
       " -- Spawning RTC (objectName = Hokuyo2)\n --- Can not open Communication Tube to Hokuyo2\n"},
      {spawnAccelerometer, "Accelerometer#5", "",
       " -- Spawning AccelerometerRTC (objectName = Accelerometer#5)\n"
       " --- Can not open Communication Tube to Accelerometer#5\n"},
      {spawnGyro, "Gyro", "", " -- Spawning GyroRTC (objectName = Gyro)\n --- Can not open Communication Tube to Gyro\n"},
      // Two "?" make the manager refuse the creation.
      {spawnObject, "box", "a?b", " -- Spawning Object RTC (objectName = box)\n --- Failed to create RTC.\n"},
      {spawnCamera, "cam1", "x?y", " -- Spawning Camera RTC (objectName = cam1)\n --- Failed to create RTC.\n"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.lines);
    // Starts at 0, the success value, so the -1 expected below can only come from the call.
    int result = 0;
    EXPECT_EQ(spawn(c.function, c.name, c.argument, result), c.lines);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(rtcHolder().entries().empty());
    EXPECT_EQ(componentsCreated(), 0u);
  }
}

// The refusal comes after the scene has been searched: the robot row still prints its joints
// before it. The object name and type must therefore be valid in each row, or another failure line
// would appear first.
TEST_F(SpawnTest, WhileTheManagerIsNotRunningEverySpawnIsRefusedBeforeCreation) {
  const FailureCase cases[] = {
      {spawnObject, "box", "", " -- Spawning Object RTC (objectName = box)\n"},
      {spawnCamera, "cam1", "", " -- Spawning Camera RTC (objectName = cam1)\n"},
      {spawnRobot, "Arm", "", " -- Spawning RTC (objectName = Arm)\n --- jointNames = j1,j2,j3\n"
                              " --- jointHandles = 21,23,24\n"},
      {spawnGyro, "Gyro#1", "", " -- Spawning GyroRTC (objectName = Gyro#1)\n"},
  };
  // The flag belongs to the process, not to the fixture. The checks in the loop are EXPECTs, which
  // do not leave the test, so the line that sets it back is reached even when one fails; an ASSERT
  // here could leave later tests with every spawn refused.
  quillon::setManagerRunning(false);
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.lines);
    int result = 0;
    EXPECT_EQ(spawn(c.function, c.name, c.argument, result),
              std::string(c.lines) + " --- RTC::Manager is not running yet. RTC not created.\n");
    EXPECT_EQ(result, -1);
  }
  quillon::setManagerRunning(true);
  EXPECT_TRUE(rtcHolder().entries().empty());
  EXPECT_EQ(componentsCreated(), 0u);
}

TEST_F(SpawnTest, CameraIsCreatedWithItsObjectAndHeld) {
  int result = -1;
  EXPECT_EQ(spawn(spawnCamera, "cam1", "", result),
            " -- Spawning Camera RTC (objectName = cam1)\n - Registering RTC(cam1) in RTCHolder\n"
            " -- ExtraEC is nil. Default EC[0] is used.\n");
  EXPECT_EQ(result, 0);
  // An ASSERT because the next line indexes the first entry.
  ASSERT_EQ(rtcHolder().entries().size(), 1u);
  EXPECT_TRUE(rtcHolder().entries()[0].ownContext);
  EXPECT_EQ(held("cam1")->getTypeName(), std::string("CameraRTC"));
  // Read back from the component's properties, so this covers the whole way from the built
  // argument string through the manager's parsing to the component.
  EXPECT_EQ(property("cam1", "exec_cxt.periodic.type"), "SynchExtTriggerEC");
  EXPECT_EQ(property("cam1", "conf.default.objectName"), "cam1");
  EXPECT_EQ(property("cam1", "conf.__innerparam.objectName"), "cam1");
  EXPECT_EQ(property("cam1", "conf.__innerparam.objectHandle"), "10");
  // A vision sensor is spawned by its handle alone, so no tube may have been opened.
  EXPECT_TRUE(fakehost::callsStartingWith("simTubeOpen").empty());
}

TEST_F(SpawnTest, AccelerometerTubeNameCarriesTheHostSuffix) {
  int result = -1;
  spawn(spawnAccelerometer, "Accelerometer#2", "conf.default.x=1", result);
  EXPECT_EQ(result, 0);
  spawn(spawnAccelerometer, "Accelerometer", "", result);
  EXPECT_EQ(result, 0);
  // The tubes are listed in the order of the two spawns. The fake host gives the first the handle
  // 500 and the second 501, which is how the properties below show that each component got its own
  // tube.
  EXPECT_EQ(fakehost::callsStartingWith("simTubeOpen"),
            (std::vector<std::string>{"simTubeOpen 0 accelerometerData2 4096 0",
                                      "simTubeOpen 0 accelerometerData-1 4096 0"}));
  EXPECT_EQ(held("Accelerometer#2")->getTypeName(), std::string("AccelerometerRTC"));
  EXPECT_EQ(property("Accelerometer#2", "conf.__innerparam.tubeHandle"), "500");
  EXPECT_EQ(property("Accelerometer#2", "conf.__innerparam.bufSize"), "4096");
  EXPECT_EQ(property("Accelerometer#2", "conf.__innerparam.objectHandle"), "70");
  EXPECT_EQ(property("Accelerometer#2", "conf.default.x"), "1");
  EXPECT_EQ(property("Accelerometer", "conf.__innerparam.tubeHandle"), "501");
}

TEST_F(SpawnTest, GyroAndRangeOpenTheirTubes) {
  int result = -1;
  spawn(spawnGyro, "Gyro#1", "", result);
  EXPECT_EQ(result, 0);
  spawn(spawnRange, "Hokuyo", "", result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(fakehost::callsStartingWith("simTubeOpen"),
            (std::vector<std::string>{"simTubeOpen 0 gyroData1 4096 0", "simTubeOpen 0 Hokuyo_HOKUYO 4096 0"}));
  EXPECT_EQ(held("Gyro#1")->getTypeName(), std::string("GyroRTC"));
  EXPECT_EQ(held("Hokuyo")->getTypeName(), std::string("RangeRTC"));
  // This is the handle of Hokuyo itself, not 41, the sensor below it that the spawn has to find.
  EXPECT_EQ(property("Hokuyo", "conf.__innerparam.objectHandle"), "40");
}

struct RobotCase {
  const char* name;
  const char* jointNames;
  const char* jointHandles;
};

// For Arm the search goes from j1 (21) through link (22) to j2 (23) and only then to j3 (24),
// although j3 is a direct child. A breadth-first search would give 21,24,23.
TEST_F(SpawnTest, RobotCarriesItsJointsFoundDepthFirst) {
  // Base has no joint at all: it is created with empty joint lists.
  const RobotCase cases[] = {{"Arm", "j1,j2,j3", "21,23,24"}, {"Base", "", ""}};
  for (const RobotCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.name;
    int result = -1;
    EXPECT_EQ(spawn(spawnRobot, name, "", result),
              " -- Spawning RTC (objectName = " + name + ")\n --- jointNames = " + c.jointNames +
                  "\n --- jointHandles = " + c.jointHandles + "\n - Registering RTC(" + name +
                  ") in RTCHolder\n -- ExtraEC is nil. Default EC[0] is used.\n");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(property(name, "conf.default.controlledJointNames"), c.jointNames);
    EXPECT_EQ(property(name, "conf.default.observedJointNames"), c.jointNames);
    EXPECT_EQ(property(name, "conf.__innerparam.allNames"), c.jointNames);
    EXPECT_EQ(property(name, "conf.__innerparam.allHandles"), c.jointHandles);
  }
}

// The same vision sensor serves as camera or depth source; which component it becomes depends only
// on the spawn called.
TEST_F(SpawnTest, DepthAndObjectSpawns) {
  int result = -1;
  spawn(spawnDepth, "cam1", "", result);
  EXPECT_EQ(result, 0);
  spawn(spawnObject, "box", "", result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(held("cam1")->getTypeName(), std::string("DepthRTC"));
  EXPECT_EQ(held("box")->getTypeName(), std::string("ObjectRTC"));
  EXPECT_EQ(property("box", "conf.__innerparam.objectHandle"), "11");
}

TEST_F(SpawnTest, ASecondSpawnForAHeldObjectIsRefusedBeforeCreation) {
  // Of the same kind, or of another kind for the same object.
  const struct {
    Spawn first;
    Spawn second;
    const char* name;
    const char* lines;
  } cases[] = {
      {spawnObject, spawnObject, "box", " -- Spawning Object RTC (objectName = box)\n"},
      {spawnCamera, spawnDepth, "cam1", " -- Spawning Depth RTC (objectName = cam1)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int result = -1;
    spawn(c.first, c.name, "", result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(spawn(c.second, c.name, "", result),
              c.lines + std::string(" --- RTCHolder already holds an RTC for ") + c.name + ". RTC not created.\n");
    // The first spawn left 0 here, so this -1 is the answer of the second.
    EXPECT_EQ(result, -1);
    EXPECT_EQ(rtcHolder().entries().size(), 1u);
    // One component, not two, shows that the refusal came before creation, rather than a second
    // one being made and then exited.
    EXPECT_EQ(componentsCreated(), 1u);
    // Frees the name and exits the component, but the manager deletes it only later. The wait
    // below matters to the next row, whose count of created components would otherwise still
    // include this one.
    EXPECT_EQ(rtcHolder().kill(c.name), 0);
    // Exited: deleted by the manager shortly after.
    EXPECT_TRUE(deletedWithin(10.0));
  }
}

TEST_F(SpawnTest, AComponentTheHolderRefusesIsExitedAgain) {
  // The log outlives the fixture, so lines from earlier tests are dropped before onFinalize is
  // counted.
  probe::clearLog();
  int result = 0;
  // A probe told to answer no context of its own.
  const std::string out = spawn(spawnCamera, "cam1", "test.noContext=1", result);
  EXPECT_EQ(result, -1);
  // The exited component is still listed until the manager's next clean-up, so its instance name,
  // which the expected output needs, is read straight away. The ASSERT protects the front() that
  // follows.
  ASSERT_EQ(componentsCreated(), 1u);
  const std::string instance = createdHere().front()->getInstanceName();
  EXPECT_EQ(out, " -- Spawning Camera RTC (objectName = cam1)\n - Registering RTC(cam1) in RTCHolder\n"
                 " -- ExtraEC is nil. Default EC[0] is used.\n"
                 " -- Execution Context [0] is not ExtTrigExecutionContext. Failed.\n"
                 " --- RTCHolder refused " + instance + ". Exiting it.\n");
  EXPECT_TRUE(rtcHolder().entries().empty());
  // Exactly one call shows that the refused component was really exited, and not twice.
  EXPECT_EQ(probe::countOf(instance, "onFinalize"), 1);
  EXPECT_TRUE(deletedWithin(10.0));
  // Nothing is left to stand in the way of the next spawn for the object.
  spawn(spawnCamera, "cam1", "", result);
  EXPECT_EQ(result, 0);
}

TEST_F(SpawnTest, FindChildrenOfTypeIsDepthFirstPreOrderWithoutTheParent) {
  FoundObjects joints = findChildrenOfType(20, 1);
  EXPECT_EQ(joints.handles, (std::vector<int>{21, 23, 24}));
  EXPECT_EQ(joints.names, (std::vector<std::string>{"j1", "j2", "j3"}));
  // Arm has type 0 itself and is not in the result, which leaves only the link, found below j1
  // although j1 is of another type.
  FoundObjects shapes = findChildrenOfType(20, 0);
  EXPECT_EQ(shapes.handles, std::vector<int>{22});
  FoundObjects sensors = findChildrenOfType(50, 5);
  EXPECT_EQ(sensors.names, (std::vector<std::string>{"TwoRange_a", "TwoRange_b"}));
  EXPECT_TRUE(findChildrenOfType(30, 1).handles.empty());
  // An unknown handle gives an empty result, just as Base does, which exists but has no children;
  // a caller cannot tell the two apart from the answer.
  EXPECT_TRUE(findChildrenOfType(999, 1).handles.empty());
}

}  // namespace

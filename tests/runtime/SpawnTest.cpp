// Spawns against the fake host API, creating probe components registered
// under the plug-in's type names in this process's manager.
#include "runtime/Spawn.h"

#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>
#include <rtm/RTObject.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/ManagerRunner.h"
#include "runtime/RTCHolder.h"
#include "tests/support/FakeHost.h"
#include "tests/runtime/TestManager.h"

namespace {

typedef int (*Spawn)(const std::string&, const std::string&);

class SpawnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testmanager::manager();
    fakehost::addObject(10, "cam1", 9);
    fakehost::addObject(11, "box", 0);
    fakehost::addObject(20, "Arm", 0);
    fakehost::addObject(21, "j1", 1, 20);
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
    fakehost::addObject(52, "TwoRange_b", 5, 51);
    fakehost::addObject(60, "NoRange", 4);
    fakehost::addObject(70, "Accelerometer#2", 4);
    fakehost::addObject(71, "Accelerometer", 4);
    fakehost::addObject(72, "Accelerometer#5", 4);
    fakehost::addObject(80, "Gyro", 4);
    fakehost::addObject(81, "Gyro#1", 4);
    fakehost::State& host = fakehost::state();
    host.nameSuffixes["Accelerometer#2"] = 2;
    host.nameSuffixes["Accelerometer#5"] = 5;
    host.nameSuffixes["Gyro#1"] = 1;
    host.tubeHandles["Hokuyo2_HOKUYO"] = -1;
    host.tubeHandles["accelerometerData5"] = -3;
    host.tubeHandles["gyroData-1"] = -1;
    componentsBefore = testmanager::manager().getComponents().size();
  }
  void TearDown() override {
    rtcHolder().clear();
    EXPECT_TRUE(fakehost::state().outstanding.empty());
  }

  std::string spawn(Spawn function, const std::string& name, const std::string& argument, int& result) {
    ::testing::internal::CaptureStdout();
    result = function(name, argument);
    return ::testing::internal::GetCapturedStdout();
  }

  // The component held under this name, as the manager knows it.
  RTC::RTObject_impl* held(const std::string& name) {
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
  size_t componentsCreated() { return testmanager::manager().getComponents().size() - componentsBefore; }

  fakehost::Scope fakeHost;
  size_t componentsBefore = 0;
};

struct FailureCase {
  Spawn function;
  const char* name;
  const char* argument;
  const char* lines;
};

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
    int result = 0;
    EXPECT_EQ(spawn(c.function, c.name, c.argument, result), c.lines);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(rtcHolder().entries().empty());
    EXPECT_EQ(componentsCreated(), 0u);
  }
}

TEST_F(SpawnTest, WhileTheManagerIsNotRunningEverySpawnIsRefusedBeforeCreation) {
  const FailureCase cases[] = {
      {spawnObject, "box", "", " -- Spawning Object RTC (objectName = box)\n"},
      {spawnCamera, "cam1", "", " -- Spawning Camera RTC (objectName = cam1)\n"},
      {spawnRobot, "Arm", "", " -- Spawning RTC (objectName = Arm)\n --- jointNames = j1,j2,j3\n"
                              " --- jointHandles = 21,23,24\n"},
      {spawnGyro, "Gyro#1", "", " -- Spawning GyroRTC (objectName = Gyro#1)\n"},
  };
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
  ASSERT_EQ(rtcHolder().entries().size(), 1u);
  EXPECT_TRUE(rtcHolder().entries()[0].ownContext);
  EXPECT_EQ(held("cam1")->getTypeName(), std::string("CameraRTC"));
  EXPECT_EQ(property("cam1", "exec_cxt.periodic.type"), "SynchExtTriggerEC");
  EXPECT_EQ(property("cam1", "conf.default.objectName"), "cam1");
  EXPECT_EQ(property("cam1", "conf.__innerparam.objectName"), "cam1");
  EXPECT_EQ(property("cam1", "conf.__innerparam.objectHandle"), "10");
  EXPECT_TRUE(fakehost::callsStartingWith("simTubeOpen").empty());
}

TEST_F(SpawnTest, AccelerometerTubeNameCarriesTheHostSuffix) {
  int result = -1;
  spawn(spawnAccelerometer, "Accelerometer#2", "conf.default.x=1", result);
  EXPECT_EQ(result, 0);
  spawn(spawnAccelerometer, "Accelerometer", "", result);
  EXPECT_EQ(result, 0);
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
  EXPECT_EQ(property("Hokuyo", "conf.__innerparam.objectHandle"), "40");
}

struct RobotCase {
  const char* name;
  const char* jointNames;
  const char* jointHandles;
};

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

TEST_F(SpawnTest, SecondSpawnForAHeldNameCreatesAComponentTheHolderRefuses) {
  int result = -1;
  spawn(spawnObject, "box", "", result);
  std::string out = spawn(spawnObject, "box", "", result);
  EXPECT_EQ(out, " -- Spawning Object RTC (objectName = box)\n");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(rtcHolder().entries().size(), 1u);
  EXPECT_EQ(componentsCreated(), 2u);
}

TEST_F(SpawnTest, FindChildrenOfTypeIsDepthFirstPreOrderWithoutTheParent) {
  FoundObjects joints = findChildrenOfType(20, 1);
  EXPECT_EQ(joints.handles, (std::vector<int>{21, 23, 24}));
  EXPECT_EQ(joints.names, (std::vector<std::string>{"j1", "j2", "j3"}));
  FoundObjects shapes = findChildrenOfType(20, 0);
  EXPECT_EQ(shapes.handles, std::vector<int>{22});
  FoundObjects sensors = findChildrenOfType(50, 5);
  EXPECT_EQ(sensors.names, (std::vector<std::string>{"TwoRange_a", "TwoRange_b"}));
  EXPECT_TRUE(findChildrenOfType(30, 1).handles.empty());
  EXPECT_TRUE(findChildrenOfType(999, 1).handles.empty());
}

}  // namespace

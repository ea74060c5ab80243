// The frame every simulator-bound component shares, seen through the
// component types created by the manager.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "components/ComponentFrame.h"
#include "components/ComponentProfile.h"
#include "runtime/MiddlewareLine.h"
#include "tests/components/ComponentHarness.h"
#include "tests/support/FakeHost.h"
#include "tests/support/TestSupport.h"

namespace {

// The string opens the '?' part of the creation argument, so keys appended to it must start with
// '&'. It is a std::string so that a const char* type name can be joined to it with +. The context
// it selects advances when ticked from outside, which lets a test decide when an execution
// happens.
const std::string context = "?exec_cxt.periodic.type=SynchExtTriggerEC";

// For each type this checks the values of the expected rows one by one, gathering their keys on
// the way, and then compares the gathered keys with the keys the component really has. The second
// step is what catches a row nobody expected.
TEST(ComponentFrame, ProfileTablesGiveTheCommonRowsAndTheTypesOwn) {
  fakehost::Scope fakeHost;
  const char* common[][2] = {{"description", "Simulator Robot RTC"}, {"version", "1.0.0"},
                             {"vendor", "Telvaro"}, {"category", "Simulator"},
                             {"activity_type", "PERIODIC"}, {"kind", "DataFlowComponent"},
                             {"max_instance", "1"}, {"language", "C++"},
                             {"lang_type", "compile"}, {"conf.default.objectName", "none"},
                             {"conf.__widget__.objectName", "text"}};
  struct Type {
    const char* name;
    std::vector<std::pair<std::string, std::string>> defaults;  // further conf.default. rows
    std::vector<std::string> widgets;                           // further conf.__widget__. rows
    // These keys depend on the middleware line. RobotRTC is expected to list objectName and
    // activeJointNames under conf.default on 1.1, and on the other lines controlledJointNames and
    // observedJointNames as well.
    std::vector<std::string> bound;                             // bound beyond the profile's rows
  };
  const Type types[] = {
      {"ObjectRTC", {}, {}, {}},
      {"AccelerometerRTC", {}, {}, {}},
      {"GyroRTC", {}, {}, {}},
      {"CameraRTC", {}, {}, {}},
      {"DepthRTC", {{"angularResolution", "0.9948"}}, {}, {}},
      {"RangeRTC", {{"geometry_offset", "0,0,0,0,0,0"}, {"maxRange", "30.0"}, {"minRange", "0.3"}}, {}, {}},
      {"RobotRTC", {{"activeJointNames", "[]"}}, {"activeJointNames"}, {"controlledJointNames", "observedJointNames"}},
  };
  for (const Type& type : types) {
    // Declared before the component and so destroyed after it, which keeps the capture in place
    // while the component is made and while it goes.
    ctest::CapturedOutput quiet;
    ctest::Driven component(type.name + context);
    // This has to be an ASSERT, since the lines below dereference component.rtc().
    ASSERT_TRUE(component.created()) << type.name;
    coil::Properties& p = component.rtc()->getProperties();
    EXPECT_EQ(type.name, p.getProperty("implementation_id"));
    EXPECT_EQ(type.name, p.getProperty("type_name"));
    for (const auto& row : common) EXPECT_EQ(row[1], p.getProperty(row[0])) << type.name << " " << row[0];
    // The value of objectName was already checked with the common rows; it is listed here for the
    // comparison of the key sets.
    std::vector<std::string> defaults = {"objectName"};
    for (const auto& row : type.defaults) {
      EXPECT_EQ(row.second, p.getProperty("conf.default." + row.first)) << type.name << " " << row.first;
      defaults.push_back(row.first);
    }
    // 1.2 and 2.0 list every bound parameter in conf.default too.
    if (std::string(quillon::middlewareLine()) != "1.1")
      defaults.insert(defaults.end(), type.bound.begin(), type.bound.end());
    std::vector<std::string> widgets = {"objectName"};
    for (const std::string& name : type.widgets) {
      EXPECT_EQ("text", p.getProperty("conf.__widget__." + name)) << type.name << " " << name;
      widgets.push_back(name);
    }
    // No rows beyond these in the two sets.
    std::vector<std::string> defaultKeys = p.getNode("conf.default").propertyNames();
    std::vector<std::string> widgetKeys = p.getNode("conf.__widget__").propertyNames();
    // Sorting both sides makes the order of the rows irrelevant, while comparing whole vectors
    // still fails on a missing, an extra or a repeated key.
    std::sort(defaults.begin(), defaults.end());
    std::sort(defaultKeys.begin(), defaultKeys.end());
    std::sort(widgets.begin(), widgets.end());
    std::sort(widgetKeys.begin(), widgetKeys.end());
    EXPECT_EQ(defaults, defaultKeys) << type.name;
    EXPECT_EQ(widgets, widgetKeys) << type.name;
  }
}

TEST(ComponentFrame, InitFunctionsAreExportedByThePlugInWithCLinkage) {
  // RTLD_LAZY leaves functions the library does not define itself unresolved until they are
  // called, and this test calls none. RTLD_LOCAL keeps its symbols from serving libraries loaded
  // later.
  void* plugin = dlopen((qtest::binDir() + "/libv_repExtQuillon.so").c_str(), RTLD_LAZY | RTLD_LOCAL);
  ASSERT_NE(nullptr, plugin) << dlerror();
  const char* names[] = {"AccelerometerRTCInit", "CameraRTCInit", "DepthRTCInit", "GyroRTCInit",
                         "ObjectRTCInit",        "RangeRTCInit",  "RobotRTCInit"};
  // dlsym looks up the plain, unmangled name, so a function exported with C++ linkage would not be
  // found. EXPECT lets the loop report all the absent names and still reach dlclose.
  for (const char* name : names) EXPECT_NE(nullptr, dlsym(plugin, name)) << name;
  dlclose(plugin);
}

TEST(ComponentFrame, PortsAreAddedInTheTypesOrder) {
  fakehost::Scope fakeHost;
  struct Case {
    const char* type;
    std::vector<std::string> ports;
  };
  const Case cases[] = {
      {"ObjectRTC", {"pose"}},
      {"AccelerometerRTC", {"accel"}},
      {"GyroRTC", {"gyro"}},
      {"CameraRTC", {"image"}},
      {"DepthRTC", {"pointCloud"}},
      {"RangeRTC", {"range"}},
      {"RobotRTC",
       {"targetForce", "targetVelocity", "targetPosition", "currentForce", "currentVelocity", "currentPosition"}},
  };
  for (const Case& c : cases) {
    ctest::CapturedOutput quiet;
    ctest::Driven component(c.type + context);
    ASSERT_TRUE(component.created()) << c.type;
    // The _var owns the returned sequence and frees it at the end of the iteration, as the one
    // below does for the port profile.
    RTC::PortServiceList_var ports = component.rtc()->get_ports();
    std::vector<std::string> names;
    for (CORBA::ULong k = 0; k < ports->length(); ++k) {
      RTC::PortProfile_var profile = ports[k]->get_port_profile();
      const std::string name(profile->name);
      // Keeps what follows the last dot: in "ObjectRTC0.pose" the dot is at 10, so substr(11)
      // gives "pose". Without a dot, npos + 1 wraps to 0 and the whole name is kept.
      names.push_back(name.substr(name.rfind('.') + 1));
    }
    EXPECT_EQ(c.ports, names) << c.type;
  }
}

// Each type spawned for cam1 (with the keys its spawn writes) names it in its
// initialising lines, and making it calls no host function; the tube-fed
// ones close their tube when they go, and nothing else.
TEST(ComponentFrame, InitialisingLinesNameTheSpawnedObject) {
  fakehost::Scope fakeHost;
  const std::string named = "&conf.default.objectName=cam1&conf.__innerparam.objectName=cam1";
  // The tube handle is padded with blanks on purpose: the expected line shows a bare 4, so the
  // padding must be skipped when the handle is read.
  const std::string tubeFed = named + "&conf.__innerparam.objectHandle=23&conf.__innerparam.tubeHandle=  4"
                                      "&conf.__innerparam.bufSize=4096&";
  const std::string objectFed = named + "&conf.__innerparam.objectHandle=23&";
  struct Case {
    const char* type;
    std::string keys;
    const char* lines;
  };
  // The texts are compared exactly, blanks included. Camera and Depth leave out the RTC suffix
  // here, though their activating lines carry it, and the two joint list lines of RobotRTC differ
  // in their trailing blank.
  const Case cases[] = {
      {"ObjectRTC", objectFed, " - Initializing ObjectRTC: cam1\n"},
      {"CameraRTC", objectFed, " - Initializing Camera: cam1\n"},
      {"DepthRTC", objectFed, " - Initializing Depth: cam1\n"},
      {"AccelerometerRTC", tubeFed, " - Initializing AccelerometerRTC: cam1\n -- TubeHandle = 4\n"},
      {"GyroRTC", tubeFed, " - Initializing GyroRTC: cam1\n -- TubeHandle = 4\n"},
      {"RangeRTC", tubeFed, " - Initializing RangeRTC: cam1\n -- TubeHandle = 4\n"},
      {"RobotRTC",
       "&conf.default.objectName=cam1&conf.default.controlledJointNames=&conf.default.observedJointNames="
       "&conf.__innerparam.objectName=cam1&conf.__innerparam.objectHandle=23"
       "&conf.__innerparam.allNames=&conf.__innerparam.allHandles=&",
       " - Initializing RobotRTC(cam1)\n -- All Joint Names = \n -- All Joint Handles =\n"
       " -- Initialization Ended.\n"},
  };
  for (const Case& c : cases) {
    // The capture must begin before the component is made, because the initialising lines are
    // printed during its creation.
    ctest::CapturedOutput output;
    ctest::Driven component(c.type + context + c.keys);
    ASSERT_TRUE(component.created()) << c.type;
    EXPECT_EQ(c.lines, output.text());
  }
  // By now the components are destroyed, so their closing calls are recorded. Three of the seven
  // types are tube-fed, hence three closes of tube 4; comparing the whole list also rules out host
  // calls from creation.
  std::vector<std::string> calls;
  for (const fakehost::Call& call : fakeHost.host().calls) calls.push_back(call.text);
  EXPECT_EQ(calls, std::vector<std::string>(3, "simTubeClose 4"));
}

TEST(ComponentFrame, ActivatingLineNamesTheObject) {
  fakehost::Scope fakeHost;
  ctest::Driven component("ObjectRTC" + context +
                          "&conf.default.objectName=cam1&conf.__innerparam.objectName=cam1"
                          "&conf.__innerparam.objectHandle=23&");
  ASSERT_TRUE(component.created());
  // Starting the capture after creation leaves the initialising line out of the compared text.
  ctest::CapturedOutput output;
  component.activate();
  // The context moves on when ticked, so the activation has to be carried out by a tick before its
  // line can be read.
  component.tick();
  EXPECT_EQ(" - Activating ObjectRTC: cam1\n", output.text());
}

// A component made by its type name alone has no handle: it initialises and
// activates like any other, but never calls the host with the unset handle,
// and so never writes a sample.
TEST(ComponentFrame, WithoutInnerParametersNothingIsReadFromTheHost) {
  fakehost::Scope fakeHost;
  // The fake is given data under -1, the value of an unset handle, so a component that did use it
  // would find something to read instead of being stopped by a failing call.
  fakeHost.host().sensors[-1].width = 2;
  fakeHost.host().sensors[-1].height = 2;
  fakeHost.host().positions[-1] = {1, 2, 3};
  fakeHost.host().orientations[-1] = {0, 0, 0};
  fakeHost.host().tubeMessages[-1].push_back(std::string(12, '\0'));
  struct Case {
    const char* type;
    const char* lines;
  };
  const Case cases[] = {
      {"ObjectRTC", " - Initializing ObjectRTC: none\n - Activating ObjectRTC: none\n"},
      {"AccelerometerRTC",
       " - Initializing AccelerometerRTC: none\n -- TubeHandle = -1\n - Activating AccelerometerRTC: none\n"},
      {"GyroRTC", " - Initializing GyroRTC: none\n -- TubeHandle = -1\n - Activating GyroRTC: none\n"},
      {"CameraRTC", " - Initializing Camera: none\n - Activating CameraRTC: none\n"},
      {"DepthRTC", " - Initializing Depth: none\n - Activating DepthRTC: none\n"},
      {"RangeRTC",
       " - Initializing RangeRTC: none\n -- TubeHandle = -1\n - Activating RangeRTC: none\n"
       " -- geometry_offset:0,0,0,0,0,0\n"},
  };
  for (const Case& c : cases) {
    ctest::CapturedOutput output;
    ctest::Driven component(c.type + context);
    ASSERT_TRUE(component.created()) << c.type;
    EXPECT_EQ(RTC::RTC_OK, component.activate());
    // Several ticks, so that executions follow the activation and would have had their chance to
    // call the host.
    for (int i = 0; i < 3; ++i) component.tick();
    // Having nothing to read is no error: the component must stay active.
    EXPECT_EQ(RTC::ACTIVE_STATE, component.state()) << c.type;
    EXPECT_EQ(c.lines, output.text());
  }
  // The components are gone by now, so this also shows that no tube is closed with handle -1. The
  // message is evaluated on failure alone, when the list has a first element, so front() is not
  // reached on an empty list.
  EXPECT_TRUE(fakeHost.host().calls.empty()) << fakeHost.host().calls.front().text;
}

// Leading blanks are skipped, and both text that does not start with a number and an absent key
// give -1, the unset handle of the test above.
TEST(ComponentFrame, InnerHandleIsReadLikeATextStream) {
  coil::Properties properties;
  properties.setProperty("conf.__innerparam.objectHandle", "   23");
  properties.setProperty("conf.__innerparam.tubeHandle", "23");
  properties.setProperty("conf.__innerparam.bad", "x1");
  EXPECT_EQ(23, quillon::readInnerHandle(properties, "conf.__innerparam.objectHandle"));
  EXPECT_EQ(23, quillon::readInnerHandle(properties, "conf.__innerparam.tubeHandle"));
  EXPECT_EQ(-1, quillon::readInnerHandle(properties, "conf.__innerparam.bad"));
  EXPECT_EQ(-1, quillon::readInnerHandle(properties, "conf.__innerparam.missing"));
}

TEST(ComponentFrame, SimulationTimeStampReadsTheHostInSinglePrecision) {
  fakehost::Scope fakeHost;
  fakeHost.host().simulationTime = 3.3f;
  const RTC::Time t = simulationTimeStamp();
  EXPECT_EQ(3u, t.sec);
  // The value shows single precision arithmetic: floats between 2^28 and 2^29 lie 32 apart, and
  // 299999936 is 9374998 * 32. Working in double from the same 3.3f, about 3.29999995, would give
  // 299999952.
  EXPECT_EQ(299999936u, t.nsec);
  // One stamp must cost one host call, so that seconds and nanoseconds come from the same reading.
  ASSERT_EQ(1u, fakeHost.host().calls.size());
  EXPECT_EQ("simGetSimulationTime", fakeHost.host().calls[0].function);
}

}  // namespace

/*
 * The first manager() call writes a configuration, starts the manager and registers the probe
 * types; later calls return that same manager. createProbe goes through manager(), so a probe can
 * be the first thing a test asks for. runAll shuts the manager down after the last test.
 */
#include "tests/runtime/TestManager.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/ManagerGuard.h"
#include "runtime/ManagerRunner.h"
#include "runtime/MiddlewareLine.h"
#include "tests/runtime/ProbeRTC.h"
#include "tests/support/TestSupport.h"

namespace testmanager {

namespace {
RTC::Manager* theManager = nullptr;
quillon::ManagerGuard guard;
}

RTC::Manager& manager() {
  if (theManager != nullptr) return *theManager;
  // Static, so the directory holding the configuration stays until the process exits.
  static qtest::TempDir dir;
  std::string conf = qtest::writeRtcConf(dir, "");
  setenv("RTC_MANAGER_CONFIG", conf.c_str(), 1);
  theManager = quillon::ManagerGuard::init({"runtimetest"});
  theManager->activateManager();
  // As the plug-in's module initialisation does, before any component.
  quillon::registerTickDrivenContext(*theManager);
  guard.serve(*theManager);
  // Set only once the manager is active and served, since spawns are refused before that.
  quillon::setManagerRunning(true);
  for (const char* type : {"ProbeRTC", "RobotRTC", "RangeRTC", "CameraRTC", "DepthRTC", "AccelerometerRTC",
                           "GyroRTC", "ObjectRTC"})
    probe::registerType(theManager, type);
  return *theManager;
}

RTC::RTObject_impl* createProbe(const std::string& extra, const std::string& type) {
  std::string argument = type + "?exec_cxt.periodic.type=SynchExtTriggerEC&" + extra;
  return manager().createComponent(argument.c_str());
}

int runAll(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  int result = RUN_ALL_TESTS();
  guard.shutdown();
  return result;
}

}  // namespace testmanager

// Starting and stopping the process's manager never ends the process: a
// shutdown that comes before the ORB thread runs, and a manager whose last
// component went, which would have shut itself down. One manager per
// process, so each case runs in a child of its own.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>

#include <rtm/RTObject.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "plugin/PluginRuntime.h"
#include "runtime/ManagerGuard.h"
#include "runtime/ManagerRunner.h"
#include "tests/support/FakeHost.h"
#include "tests/support/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

// Ends the child, saying why.
void fail(const char* why) {
  std::fprintf(stderr, "%s\n", why);
  std::_Exit(1);
}

// Ends the child with status 2 should it hang.
void watchdog(const char* what) {
  std::thread([what] {
    std::this_thread::sleep_for(std::chrono::seconds(40));
    std::fprintf(stderr, "hung: %s\n", what);
    std::_Exit(2);
  }).detach();
}

bool orbShutDown(CORBA::ORB_ptr orb) {
  try {
    orb->work_pending();
    return false;
  } catch (const CORBA::BAD_INV_ORDER&) {
    return true;
  }
}

void shutdownThenServe() {
  watchdog("shutdown, then serve");
  static qtest::TempDir dir;
  setenv("RTC_MANAGER_CONFIG", qtest::writeRtcConf(dir, "").c_str(), 1);
  RTC::Manager* manager = quillon::ManagerGuard::init({"shutdown_test"});
  manager->activateManager();
  CORBA::ORB_var orb = CORBA::ORB::_duplicate(manager->getORB());
  static std::atomic<bool> shutdownReturned(false);
  std::thread([manager] {
    manager->shutdown();
    shutdownReturned = true;
  }).detach();
  while (!orbShutDown(orb.in())) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The serving thread comes late: run() is refused, and still both end.
  quillon::serveThenJoin(orb.in(), *manager);
  while (!shutdownReturned) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::_Exit(0);
}

TEST(ManagerGuardDeathTest, AShutdownBeforeTheOrbRunsStillEnds) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(shutdownThenServe(), ::testing::ExitedWithCode(0), "");
}

// The plug-in's runner with a configuration that asks for every automatic
// shutdown: DEDIRED, the one component, exits as a tool can make it; the
// manager stays up until the end shuts it down, once.
void lastComponentGoes() {
  watchdog("the last component goes");
  fakehost::Scope fakeHost;
  static qtest::TempDir dir;
  setenv("RTC_MANAGER_CONFIG",
         qtest::writeRtcConf(dir, "",
                             "manager.shutdown_on_nortcs: YES\nmanager.shutdown_auto: YES\n"
                             "manager.auto_shutdown_duration: 0.5\n")
             .c_str(),
         1);
  ManagerRunner runner(moduleInit);
  runner.open(0);
  while (!quillon::managerRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  RTC::Manager& manager = RTC::Manager::instance();
  if (manager.getComponents().size() != 1) fail("not just DEDIRED");
  RTC::RTObject_var dedired = RTC::RTObject::_duplicate(manager.getComponents().front()->getObjRef());
  if (dedired->exit() != RTC::RTC_OK) fail("DEDIRED did not exit");
  while (!manager.getComponents().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Past the deletion's own shutdown and the one without components.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  if (CORBA::is_nil(manager.getPOA())) fail("the manager shut itself down");
  runner.end();
  if (!CORBA::is_nil(manager.getPOA())) fail("the end did not shut the manager down");
  std::_Exit(0);
}

TEST(ManagerRunnerDeathTest, TheLastComponentGoingLeavesTheShutdownToTheEnd) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(lastComponentGoes(), ::testing::ExitedWithCode(0), "");
}

}  // namespace

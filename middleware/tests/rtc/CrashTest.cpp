// Where the real middleware crashes or never lets the process end, this one
// aborts with a line that says why: the manager's own shutdown when the last
// component was deleted or none was left for a while, a second explicit
// shutdown(), an ORB thread of runManager(true) that reaches run() after the
// shutdown, and execution contexts deleted while the POA or their thread
// still needs them.
#include "Recorder.h"

#include <rtm/RTC.h>
#include <rtm/Manager.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ServerProcess.h"
#include "runtime/ManagerGuard.h"
#include "tests/support/TestSupport.h"

namespace {

struct Crash {
  const char* name;
  const char* instance;
  const char* extraConf;
  // Sent one by one; "=<text>" waits for that output instead.
  std::vector<std::string> steps;
  const char* message;
};

TEST(ManagerCrash, AbortsWithItsLine) {
  const Crash crashes[] = {
      {"its last component is deleted", "Last", "manager.shutdown_on_nortcs: YES\n",
       {"status", "=POA alive", "exit", "=EXITED 0"},
       "RTC::Manager: its last component was deleted (manager.shutdown_on_nortcs: YES); the manager"
       " shuts itself down from its timer"},
      {"no component for the auto-shutdown duration", "-",
       "manager.shutdown_auto: YES\nmanager.auto_shutdown_duration: 0.5\n", {},
       "RTC::Manager: no component was left for manager.auto_shutdown_duration (manager.shutdown_auto:"
       " YES); the manager shuts itself down from its timer"},
      {"second explicit shutdown", "Kept", "", {"shutdown", "shutdown"},
       "RTC::Manager::shutdown() called a second time"},
      {"ORB thread started after the shutdown", "-", "", {"serve-late"},
       "RTC::Manager: ORB::run() in the thread of runManager(true) threw CORBA::BAD_INV_ORDER"},
  };
  for (const Crash& crash : crashes) {
    SCOPED_TRACE(crash.name);
    mwtest::Server server("", crash.instance, crash.extraConf);
    ASSERT_TRUE(server.process.waitForOutput(std::string("READY ") + crash.instance, 10.0)) << server.process.err();
    for (const std::string& step : crash.steps) {
      if (step[0] == '=') {
        ASSERT_TRUE(server.process.waitForOutput(step.substr(1), 10.0)) << server.process.err();
      } else {
        server.process.writeLine(step);
      }
    }
    EXPECT_TRUE(server.process.waitForError(crash.message, 20.0)) << server.process.err();
    server.process.closeStdin();
    EXPECT_EQ(-1, server.process.wait(20.0)) << server.process.out() << server.process.err();
  }
}

// The context cases run in a child each, with a manager of its own.
RTC::Manager& startManager() {
  static qtest::TempDir dir;
  setenv("RTC_MANAGER_CONFIG", qtest::writeRtcConf(dir, "").c_str(), 1);
  RTC::Manager* manager = quillon::ManagerGuard::init({"mw_rtc_crash_test"});
  mwtest::registerRecorder(manager);
  manager->activateManager();
  static quillon::ManagerGuard guard;
  guard.serve(*manager);
  return *manager;
}

void deleteAnActivatedContext() {
  delete startManager().createContext("SynchExtTriggerEC");
}

void deleteAnExtTrigContextNotTickedSinceItsStop(bool stop) {
  RTC::Manager& manager = startManager();
  RTC::ExecutionContextBase* ec = manager.createContext("ExtTrigExecutionContext");
  ec->start();
  if (stop) ec->stop();
  PortableServer::ObjectId_var id = manager.getPOA()->servant_to_id(ec);
  manager.getPOA()->deactivate_object(id.in());
  delete ec;
}

// The first exit() deletes the component's context while the second one's
// deactivation still polls in it: each waits 1002 x 10 / 5000 s, the second
// one starting well after the first.
void exitAgainDuringTheStall() {
  RTC::RTObject_impl* comp = startManager().createComponent(
      "Recorder?exec_cxt.periodic.type=SynchExtTriggerEC&exec_cxt.periodic.rate=5000");
  RTC::ExecutionContext_var owned = comp->get_context(0);
  OpenRTM::ExtTrigExecutionContextService_var ec =
      OpenRTM::ExtTrigExecutionContextService::_narrow(owned.in());
  ec->activate_component(comp->getObjRef());
  ec->tick();
  std::thread first([comp] { comp->exit(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  comp->exit();
  first.join();
}

TEST(ContextCrashDeathTest, AbortsWithItsLine) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_DEATH(deleteAnActivatedContext(),
               "RTC::PeriodicExecutionContext: a servant has been deleted that is still activated");
  for (bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stopped" : "running");
    EXPECT_DEATH(deleteAnExtTrigContextNotTickedSinceItsStop(stop),
                 "RTC::ExtTrigExecutionContext deleted while its thread waits for a tick");
  }
  EXPECT_DEATH(exitAgainDuringTheStall(),
               "RTC::PeriodicExecutionContext: a servant has been deleted that is still activated");
}

}  // namespace

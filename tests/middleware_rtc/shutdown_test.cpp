// Where the real manager crashes or never lets the process end, this one
// aborts with a line that says why: its own shutdown when the last component
// was deleted or none was left for a while, a second explicit shutdown(),
// and an ORB thread of runManager(true) that reaches run() after the
// shutdown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ServerProcess.h"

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

}  // namespace

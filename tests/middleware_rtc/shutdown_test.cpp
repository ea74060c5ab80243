// Where the real manager crashes, this one aborts with a line that says why:
// a shutdown() after the manager's own or a second explicit one, and an ORB
// thread of runManager(true) that reaches run() after the shutdown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ServerProcess.h"

namespace {

struct Crash {
  const char* name;
  const char* instance;
  const char* extraConf;
  // Sent one by one; "?down" waits until the manager is down instead.
  std::vector<std::string> commands;
  const char* message;
};

TEST(ManagerCrash, AbortsWithItsLine) {
  const Crash crashes[] = {
      {"shutdown after the manager shut itself down", "Last", "manager.shutdown_on_nortcs: YES\n",
       {"exit", "?down", "shutdown"},
       "RTC::Manager::shutdown(): the manager has already shut itself down"},
      {"shutdown after the 10 s one without components", "-",
       "manager.shutdown_auto: YES\nmanager.auto_shutdown_duration: 0.5\n", {"?down", "shutdown"},
       "RTC::Manager::shutdown(): the manager has already shut itself down"},
      {"second explicit shutdown", "Kept", "", {"shutdown", "shutdown"},
       "RTC::Manager::shutdown() called a second time"},
      {"ORB thread started after the shutdown", "-", "", {"serve-late"},
       "RTC::Manager: ORB::run() in the thread of runManager(true) threw CORBA::BAD_INV_ORDER"},
  };
  for (const Crash& crash : crashes) {
    SCOPED_TRACE(crash.name);
    mwtest::Server server("", crash.instance, crash.extraConf);
    ASSERT_TRUE(server.process.waitForOutput(std::string("READY ") + crash.instance, 10.0)) << server.process.err();
    for (const std::string& command : crash.commands) {
      if (command == "?down") {
        ASSERT_TRUE(mwtest::shutsDown(server, 10.0));
      } else {
        server.process.writeLine(command);
      }
    }
    EXPECT_TRUE(server.process.waitForError(crash.message, 20.0)) << server.process.err();
    server.process.closeStdin();
    EXPECT_EQ(-1, server.process.wait(20.0)) << server.process.out() << server.process.err();
  }
}

}  // namespace

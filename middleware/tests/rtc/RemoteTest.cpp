// Across processes: naming registration seen by other clients, an execution
// context here driving a component in another process, and a name server
// that becomes reachable only after the manager started.
#include "Recorder.h"

#include <rtm/RTC.h>
#include <rtm/CorbaNaming.h>
#include <rtm/Manager.h>

#include "ServerProcess.h"
#include "runtime/ContextRelease.h"
#include "runtime/ManagerGuard.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

int lateNameServerPort = 0;

std::string hostname() { return RTC::Manager::instance().getConfig().getProperty("os.hostname"); }

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

using mwtest::Server;
using mwtest::shutsDown;

RTC::RTObject_ptr resolveComponent(const std::string& nameServer, const std::string& path) {
  RTC::CorbaNaming naming(RTC::Manager::instance().getORB(), nameServer.c_str());
  CORBA::Object_var obj = naming.resolve(path.c_str());
  return RTC::RTObject::_narrow(obj.in());
}

bool resolvable(const std::string& nameServer, const std::string& path) {
  try {
    RTC::RTObject_var ref = resolveComponent(nameServer, path);
    return !CORBA::is_nil(ref.in());
  } catch (...) {
    return false;
  }
}

TEST(Naming, ComponentIsBoundAndUnbound) {
  qtest::NameServer ns;
  Server server(ns.address(), "Remote");
  ASSERT_TRUE(server.process.waitForOutput("READY Remote", 10.0)) << server.process.err();
  const std::string path = hostname() + ".host_cxt/Remote.rtc";

  qtest::ProcessResult list =
      qtest::runProcess({"/usr/bin/nameclt", "-ior", "corbaloc::" + ns.address() + "/NameService",
                         "list", hostname() + ".host_cxt"},
                        "", 10.0);
  EXPECT_EQ(0, list.exitCode) << list.err;
  EXPECT_NE(std::string::npos, list.out.find("Remote.rtc")) << list.out;

  RTC::RTObject_var ref = resolveComponent(ns.address(), path);
  ASSERT_FALSE(CORBA::is_nil(ref.in()));
  CORBA::String_var id = ref->get_sdo_id();
  EXPECT_STREQ("Remote", id.in());
  EXPECT_TRUE(ref->_is_a("IDL:openrtm.aist.go.jp/OpenRTM/DataFlowComponent:1.0"));

  server.process.writeLine("exit");
  ASSERT_TRUE(server.process.waitForOutput("EXITED 0", 10.0));
  // The manager deletes it about a second later and unbinds its name.
  Clock::time_point t0 = Clock::now();
  while (resolvable(ns.address(), path) && since(t0) < 5.0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_FALSE(resolvable(ns.address(), path));
  server.process.closeStdin();
  EXPECT_EQ(0, server.process.wait(20.0));
}

TEST(RemoteComponent, DrivenByAContextInThisProcess) {
  qtest::NameServer ns;
  Server server(ns.address(), "Driven");
  ASSERT_TRUE(server.process.waitForOutput("READY Driven", 10.0)) << server.process.err();
  RTC::RTObject_var ref = resolveComponent(ns.address(), hostname() + ".host_cxt/Driven.rtc");
  ASSERT_FALSE(CORBA::is_nil(ref.in()));

  RTC::ExecutionContextBase* ec = RTC::Manager::instance().createContext("SynchExtTriggerEC");
  ASSERT_NE(nullptr, ec);
  ASSERT_EQ(RTC::RTC_OK, ec->set_rate(1000.0));  // deactivation stalls up to 10 s
  ASSERT_EQ(RTC::RTC_OK, ec->add_component(ref.in()));
  EXPECT_EQ(1000, ref->get_context_handle(ec->getObjRef()));
  EXPECT_FALSE(server.process.waitForOutput("onStartup:1000", 0.2));  // add_component does not start it
  ASSERT_EQ(RTC::RTC_OK, ec->start());
  EXPECT_TRUE(server.process.waitForOutput("Driven onStartup:1000", 5.0));

  EXPECT_EQ(RTC::RTC_OK, ec->activate_component(ref.in()));
  EXPECT_EQ(RTC::INACTIVE_STATE, ec->get_component_state(ref.in()));
  ec->tick();
  EXPECT_EQ(RTC::ACTIVE_STATE, ec->get_component_state(ref.in()));
  EXPECT_TRUE(server.process.waitForOutput("Driven onActivated:1000", 5.0));
  ec->tick();
  EXPECT_TRUE(server.process.waitForOutput("Driven onExecute:1000", 5.0));
  EXPECT_TRUE(server.process.waitForOutput("Driven onStateUpdate:1000", 5.0));

  // Keeps stepping until the deactivation has happened, however late
  // either thread runs.
  std::thread ticker([ec, &ref] {
    Clock::time_point t0 = Clock::now();
    while (ec->get_component_state(ref.in()) != RTC::INACTIVE_STATE && since(t0) < 20.0) {
      ec->tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  EXPECT_EQ(RTC::RTC_OK, ec->deactivate_component(ref.in()));
  ticker.join();
  EXPECT_TRUE(server.process.waitForOutput("Driven onDeactivated:1000", 5.0));

  // Its exit stops this context and removes itself from it.
  server.process.writeLine("exit");
  ASSERT_TRUE(server.process.waitForOutput("EXITED 0", 10.0));
  EXPECT_TRUE(server.process.waitForOutput("Driven onShutdown:1000", 1.0));
  EXPECT_FALSE(ec->is_running());
  RTC::ExecutionContextProfile_var prof = ec->get_profile();
  EXPECT_EQ(0u, prof->participants.length());
  EXPECT_EQ(RTC::CREATED_STATE, ec->get_component_state(ref.in()));
  quillon::releaseContext(ec, RTC::Manager::instance().getPOA());
  server.process.closeStdin();
  EXPECT_EQ(0, server.process.wait(20.0));
}

// A name server that did not answer when the manager started is never used:
// neither a component created before it answers nor one created after is
// bound there, however many update intervals pass.
TEST(Naming, ServerUnreachableAtStartIsNeverUsed) {
  RTC::RTObject_impl* early =
      RTC::Manager::instance().createComponent("Recorder?instance_name=Early");
  ASSERT_NE(nullptr, early);  // naming failures do not fail creation
  qtest::TempDir logs;
  const std::string port = std::to_string(lateNameServerPort);
  qtest::BackgroundProcess omniNames({"/usr/bin/omniNames", "-start", port, "-logdir", logs.path(),
                                      "-errlog", logs.file("errlog"), "-ORBendPoint",
                                      "giop:tcp:127.0.0.1:" + port});
  const std::string address = "127.0.0.1:" + port;
  std::unique_ptr<RTC::CorbaNaming> client;
  Clock::time_point t0 = Clock::now();
  while (!client && since(t0) < 10.0) {
    try {
      client.reset(new RTC::CorbaNaming(RTC::Manager::instance().getORB(), address.c_str()));
    } catch (std::bad_alloc&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ASSERT_TRUE(client) << "omniNames did not answer";
  RTC::RTObject_impl* late =
      RTC::Manager::instance().createComponent("Recorder?instance_name=Late");
  ASSERT_NE(nullptr, late);

  // Six of the configured update intervals.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  for (const char* name : {"Early", "Late"}) {
    const std::string path = hostname() + ".host_cxt/" + name + ".rtc";
    EXPECT_THROW(CORBA::Object_var o = client->resolve(path.c_str()), RTC::CorbaNaming::NotFound) << path;
  }
  EXPECT_EQ(RTC::RTC_OK, early->exit());
  EXPECT_EQ(RTC::RTC_OK, late->exit());
}

// The manager's own shutdowns (when its last component goes, or none is
// left for a while) are where the real one hangs: see CrashTest.cpp.
TEST(ManagerShutdown, KeptAliveWhenDisabled) {
  Server server("", "Kept");
  ASSERT_TRUE(server.process.waitForOutput("READY Kept", 10.0)) << server.process.err();
  server.process.writeLine("exit");
  ASSERT_TRUE(server.process.waitForOutput("EXITED 0", 5.0));
  EXPECT_FALSE(shutsDown(server, 1.5));
  server.process.closeStdin();
  EXPECT_EQ(0, server.process.wait(20.0));
}

// The manager drops its POA in shutdown() while other threads may still ask
// for it: they get it or nil, and a POA they got before stays callable.
TEST(ManagerShutdown, ThePoaIsReadSafelyWhileItIsDropped) {
  Server server("", "Read");
  ASSERT_TRUE(server.process.waitForOutput("READY Read", 10.0)) << server.process.err();
  server.process.writeLine("shutdown-read");
  EXPECT_TRUE(server.process.waitForOutput("READ POA nil after reads, last POA ", 20.0)) << server.process.err();
  server.process.closeStdin();
  EXPECT_EQ(0, server.process.wait(20.0)) << server.process.out() << server.process.err();
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  qtest::TempDir dir;
  lateNameServerPort = qtest::freePort();
  std::string conf = qtest::writeRtcConf(dir, "127.0.0.1:" + std::to_string(lateNameServerPort),
                                         "naming.update.interval: 0.5\n");
  setenv("RTC_MANAGER_CONFIG", conf.c_str(), 1);
  RTC::Manager* manager = quillon::ManagerGuard::init({"mw_rtc_remote_test"});
  mwtest::registerRecorder(manager);
  manager->activateManager();
  quillon::ManagerGuard guard;
  guard.serve(*manager);
  int result = RUN_ALL_TESTS();
  guard.shutdown();
  return result;
}

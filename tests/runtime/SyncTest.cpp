// syncRTC against probe components of this process, found through a private
// naming service.
#include "runtime/SyncRTC.h"

#include <gtest/gtest.h>

#include <rtm/RTC.h>
#include <rtm/CorbaNaming.h>

#include <omniORB4/omniORB.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/RTCHolder.h"
#include "runtime/ServiceComponent.h"
#include "tests/runtime/ProbeRTC.h"
#include "tests/runtime/TestManager.h"
#include "tests/support/TestSupport.h"

namespace {

// Tests bind probes in a naming service shared by the suite, run syncRTC on a text made of server
// and path, and compare the captured output whole, so one extra or missing line fails them. The
// manager outlives the tests; the holder, the probe log and the call time-out are reset around
// each one.
class SyncTest : public ::testing::Test {
 protected:
  // One server serves the whole suite, so a name bound by one test is still bound in the next.
  // "ten.rtc" is used twice, which is why bindProbe rebinds: a plain bind would fail on the name
  // left over.
  static void SetUpTestSuite() { nameServer.reset(new qtest::NameServer); }
  static void TearDownTestSuite() { nameServer.reset(); }

  void SetUp() override {
    testmanager::manager();
    probe::clearLog();
    // The plug-in's ORB has a call time-out; this process's has none of its own.
    omniORB::setClientCallTimeout(3000);
  }
  void TearDown() override {
    // Zero means no limit in omniORB. The setting belongs to the whole process, so it would
    // otherwise carry over to whatever runs next.
    omniORB::setClientCallTimeout(0);
    rtcHolder().clear();
  }

  // Creates a probe and binds it in the naming service as <id>.rtc; returns
  // the syncRTC text that names it.
  std::string bindProbe(const std::string& id, const std::string& extra, RTC::RTObject_impl*& impl) {
    impl = testmanager::createProbe(extra);
    EXPECT_NE(impl, nullptr);
    RTC::CorbaNaming naming(testmanager::manager().getORB(), nameServer->address().c_str());
    naming.rebindByString((id + ".rtc").c_str(), impl->getObjRef());
    return nameServer->address() + "/" + id + ".rtc";
  }

  std::string sync(const std::string& text, int& result) {
    ::testing::internal::CaptureStdout();
    result = syncRTC(text);
    return ::testing::internal::GetCapturedStdout();
  }

  static std::string header(const std::string& text, const std::string& server, const std::string& path) {
    return " -- syncRTC to " + text + "\n --- NameServer : " + server + "\n --- RTC        : " + path + "\n";
  }

  static std::unique_ptr<qtest::NameServer> nameServer;
};

std::unique_ptr<qtest::NameServer> SyncTest::nameServer;

// A rate of 10 gives a period of 0.1 s and the steps are 0.05 s, so two steps make one tick.
TEST_F(SyncTest, A10HzComponentIsTickedAtEverySecondStepOf50ms) {
  RTC::RTObject_impl* impl = nullptr;
  const std::string text = bindProbe("ten", "exec_cxt.periodic.rate=10", impl);
  const std::string instance = impl->getInstanceName();
  int result = -1;
  EXPECT_EQ(sync(text, result), header(text, nameServer->address(), "ten.rtc") +
                                    " --- EC[0]'s rate = 10\n --- Creating SynchExtTriggerEC\n"
                                    " --- Add Component to ExecutionContext.\n --- Starting ExecutionContext.\n"
                                    " - Registering RTC(" + text + ") in RTCHolder\n");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(rtcHolder().synchronizingNames(), std::vector<std::string>{text});
  ASSERT_EQ(rtcHolder().entries().size(), 1u);
  EXPECT_FALSE(rtcHolder().entries()[0].ownContext);
  EXPECT_EQ(rtcHolder().entries()[0].period, 0.1f);

  ::testing::internal::CaptureStdout();
  rtcHolder().startAll();
  std::vector<size_t> callbacks;
  for (int step = 0; step < 4; ++step) {
    rtcHolder().stepAll(0.05f);
    // The size is cumulative, not per step: it starts at 1 for onInitialize, stays there after
    // step 1, becomes 2 with onActivated at step 2, holds at step 3 and reaches 3 with onExecute
    // at step 4.
    callbacks.push_back(probe::logOf(instance).size());
  }
  ::testing::internal::GetCapturedStdout();
  // Ticked at steps 2 and 4 only: activation, then one execution.
  EXPECT_EQ(callbacks, (std::vector<size_t>{1, 2, 2, 3}));
  EXPECT_EQ(probe::logOf(instance), (std::vector<std::string>{"onInitialize", "onActivated", "onExecute"}));

  // The holder finds a synchronised component by the full text given to syncRTC, not by its
  // instance name.
  EXPECT_EQ(rtcHolder().kill(text), 0);
}

TEST_F(SyncTest, AComponentThePlugInAlreadyDrivesIsRefusedBeforeAnyContextIsMade) {
  RTC::RTObject_impl* synced = nullptr;
  const std::string text = bindProbe("ten", "exec_cxt.periodic.rate=10", synced);
  int result = -1;
  sync(text, result);
  ASSERT_EQ(result, 0);
  // The same component under a second name, and reached through another
  // address of the same naming service.
  RTC::CorbaNaming naming(testmanager::manager().getORB(), nameServer->address().c_str());
  // The reference is the one already held under text, so the refusal has to compare components and
  // not names.
  naming.rebindByString("alias.rtc", synced->getObjRef());
  const std::string otherAddress = "localhost:" + std::to_string(nameServer->port());
  // As a spawn holds its component.
  RTC::RTObject_impl* spawned = nullptr;
  bindProbe("spawned", "", spawned);
  ::testing::internal::CaptureStdout();
  // Only this add and the sync above put entries in the holder, hence the count of 2 after each
  // refusal below; the service probe is known through setServiceComponent alone.
  rtcHolder().add(spawned->getObjRef(), "cam1", nullptr);
  ::testing::internal::GetCapturedStdout();
  // Standing in for the service component.
  RTC::RTObject_impl* service = nullptr;
  bindProbe("service", "", service);
  quillon::setServiceComponent(service->getObjRef());

  const struct {
    std::string text;
    std::string server;
    std::string path;
    std::string line;
    RTC::RTObject_impl* component;
  } cases[] = {
      {text, nameServer->address(), "ten.rtc", " --- RTCHolder already holds " + text + ". Not synchronised again.\n",
       synced},
      {nameServer->address() + "/alias.rtc", nameServer->address(), "alias.rtc",
       " --- RTC is already synchronised as " + text + ". Not synchronised again.\n", synced},
      {otherAddress + "/ten.rtc", otherAddress, "ten.rtc",
       " --- RTC is already synchronised as " + text + ". Not synchronised again.\n", synced},
      {nameServer->address() + "/spawned.rtc", nameServer->address(), "spawned.rtc",
       " --- RTC is the one spawned for cam1. Not synchronised.\n", spawned},
      {nameServer->address() + "/service.rtc", nameServer->address(), "service.rtc",
       " --- RTC is this simulator's own service component. Not synchronised.\n", service},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A context made and left attached by a refused request would lengthen this list. The
    // component itself is asked, because the holder's entries would not show such a leftover.
    RTC::ExecutionContextList_var before = c.component->getObjRef()->get_participating_contexts();
    result = 0;
    EXPECT_EQ(sync(c.text, result), header(c.text, c.server, c.path) + c.line);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(rtcHolder().entries().size(), 2u);
    RTC::ExecutionContextList_var after = c.component->getObjRef()->get_participating_contexts();
    EXPECT_EQ(after->length(), before->length());
  }
  // The reference is process-wide state. It is reset before the service probe exits, so no later
  // test compares against an ended component.
  quillon::setServiceComponent(RTC::RTObject::_nil());
  EXPECT_EQ(rtcHolder().synchronizingNames(), std::vector<std::string>{text});
  // Once it is no longer held, it can be synchronised again.
  EXPECT_EQ(rtcHolder().kill(text), 0);
  RTC::RTObject_impl* again = nullptr;
  // The probe synchronised here is a new one under its own name. result still holds -1 from the
  // last refusal, so the 0 has to come from this call.
  const std::string againText = bindProbe("again", "", again);
  sync(againText, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(service->getObjRef()->exit(), RTC::RTC_OK);
}

struct FailureCase {
  const char* suffix;  // after the name server's address
  std::string lines;   // after the three header lines
};

TEST_F(SyncTest, FailuresPrintTheirLineAndRegisterNothing) {
  RTC::RTObject_impl* refusing = nullptr;
  bindProbe("refusing", "test.refuseAttach=1", refusing);
  RTC::RTObject_impl* ownerless = nullptr;
  bindProbe("ownerless", "test.noContext=1", ownerless);
  // Bound to an object that is no component: the refusing probe's own context.
  RTC::ExecutionContext_var context = refusing->getObjRef()->get_context(0);
  RTC::CorbaNaming naming(testmanager::manager().getORB(), nameServer->address().c_str());
  // The name resolves to a live object of another type, so what fails is the type check and not
  // the look-up.
  naming.rebindByString("context.rtc", context.in());
  // Bound to an object whose process takes the call and never answers.
  qtest::SilentNameServer silent;
  ASSERT_NE(silent.port(), 0);
  // A corbaloc text becomes a reference without a call to its server, so the binding succeeds and
  // the silence is met only inside syncRTC, where the 3000 ms limit from SetUp ends the wait.
  CORBA::Object_var ghost =
      testmanager::manager().getORB()->string_to_object(("corbaloc::" + silent.address() + "/ghost").c_str());
  naming.rebindByString("ghost.rtc", ghost.in());

  // For a path of several names the line gives the first one missing, lab.host_cxt, and adds the
  // full path in brackets. The refusing probe gets furthest: its context is already made when the
  // attach fails, and still nothing may be held.
  const FailureCase cases[] = {
      {"/nobody.rtc", " --- Name resolve failed\n --- nobody.rtc not found in the naming service at " +
                          nameServer->address() + "\n"},
      {"/lab.host_cxt/nobody.rtc", " --- Name resolve failed\n --- lab.host_cxt not found in the naming service at " +
                                       nameServer->address() + " (looking up lab.host_cxt/nobody.rtc)\n"},
      {"/refusing.rtc",
       " --- EC[0]'s rate = 1000\n --- Creating SynchExtTriggerEC\n --- Add Component to ExecutionContext.\n"
       " --- addComponent failed.\n"},
      {"/context.rtc", " --- resolved object is not an RT component\n"},
      {"/ownerless.rtc", " --- RTC owns no ExecutionContext\n"},
      {"/ghost.rtc", " --- syncRTC failed: RTC ghost.rtc does not answer (CORBA::TIMEOUT)\n"},
      {"", " --- syncRTC failed: InvalidName\n"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.suffix);
    const std::string text = nameServer->address() + c.suffix;
    // "/nobody.rtc" gives "nobody.rtc". For an empty suffix the first character is the terminating
    // zero, so the path is empty too.
    const std::string path = c.suffix[0] == '/' ? c.suffix + 1 : "";
    int result = 0;
    EXPECT_EQ(sync(text, result), header(text, nameServer->address(), path) + c.lines);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(rtcHolder().entries().empty());
  }
}

// Not there, or taking the call and never answering.
TEST_F(SyncTest, ANameServerThatDoesNotAnswerFailsTheRequestOnly) {
  qtest::SilentNameServer silent;
  ASSERT_NE(silent.port(), 0);
  // The free port has no listener, so the connection is refused; the silent server accepts the
  // call, so that case lasts until the time-out set in SetUp.
  const struct {
    std::string server;
    std::string line;
  } cases[] = {
      {"127.0.0.1:" + std::to_string(qtest::freePort()), " --- syncRTC failed: name server not reachable\n"},
      {silent.address(),
       " --- syncRTC failed: name server " + silent.address() + " does not answer (CORBA::TIMEOUT)\n"},
  };
  for (const auto& c : cases) {
    const std::string text = c.server + "/x.rtc";
    int result = 0;
    EXPECT_EQ(sync(text, result), header(text, c.server, "x.rtc") + c.line);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(rtcHolder().entries().empty());
  }
}

}  // namespace

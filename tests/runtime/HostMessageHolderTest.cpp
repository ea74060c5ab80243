// The host messages 285, 298 and 286 drive the plug-in's holder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/Plugin.h"
#include "runtime/RTCHolder.h"
#include "tests/support/FakeHost.h"
#include "tests/runtime/ProbeRTC.h"
#include "tests/runtime/TestManager.h"

namespace {

// Sends one message with zeroed auxiliary values and returns what the plug-in printed meanwhile.
// It must not be called inside another stdout capture, since gtest allows one at a time.
std::string message(int number) {
  int aux[4] = {0, 0, 0, 0};
  ::testing::internal::CaptureStdout();
  v_repMessage(number, aux, nullptr, nullptr);
  return ::testing::internal::GetCapturedStdout();
}

class HostMessageHolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testmanager::manager();
    probe::clearLog();
  }
  // The holder outlives the fixture, so entries left in it would be stepped by a later test. The
  // fake host, a member, is still in place here.
  void TearDown() override { rtcHolder().clear(); }

  fakehost::Scope fakeHost;
};

TEST_F(HostMessageHolderTest, StepMessagesTickByPeriodInSimulatedTime) {
  RTC::RTObject_impl* slow = testmanager::createProbe("exec_cxt.periodic.rate=10");
  RTC::RTObject_impl* fast = testmanager::createProbe("exec_cxt.periodic.rate=20");
  RTC::RTObject_impl* faster = testmanager::createProbe("exec_cxt.periodic.rate=1000");
  ::testing::internal::CaptureStdout();
  rtcHolder().add(slow->getObjRef(), "slow", nullptr);
  rtcHolder().add(fast->getObjRef(), "fast", nullptr);
  rtcHolder().add(faster->getObjRef(), "faster", nullptr);
  ::testing::internal::GetCapturedStdout();

  fakehost::state().timeStep = 0.05f;
  // Starting ticks each context before activating its component, so no callback runs until the
  // first step.
  EXPECT_EQ(message(285),
            " - Starting RobotRTC(slow)\n -- EC interval = 0.1\n -- Succeeded.\n"
            " - Starting RobotRTC(fast)\n -- EC interval = 0.05\n -- Succeeded.\n"
            " - Starting RobotRTC(faster)\n -- EC interval = 0.001\n -- Succeeded.\n");
  // Six steps of 0.05 make 0.3 of simulated time: slow, with period 0.1, is ticked at steps 2, 4
  // and 6.
  for (int i = 0; i < 6; ++i) message(298);
  // The first tick of each runs onActivated, the later ones onExecute.
  EXPECT_EQ(probe::countOf(slow->getInstanceName(), "onActivated") +
                probe::countOf(slow->getInstanceName(), "onExecute"),
            3);
  EXPECT_EQ(probe::countOf(fast->getInstanceName(), "onExecute"), 5);
  // A period of 0.001 fits fifty times into a step, yet each step ticks once: six ticks, one spent
  // on activation.
  EXPECT_EQ(probe::countOf(faster->getInstanceName(), "onExecute"), 5);

  EXPECT_EQ(message(286), " - Stopping RobotRTC(slow)\n - Stopping RobotRTC(fast)\n - Stopping RobotRTC(faster)\n");
  for (RTC::RTObject_impl* p : {slow, fast, faster}) EXPECT_EQ(probe::countOf(p->getInstanceName(), "onDeactivated"), 1);
}

}  // namespace

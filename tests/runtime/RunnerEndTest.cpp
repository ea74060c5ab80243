// Ending the runner while it is still starting the manager: it finishes the
// start-up, sees the end flag, shuts the manager down, and end() returns
// only after that.
#include "runtime/ManagerRunner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "tests/support/TestSupport.h"

namespace {

ManagerRunner* runner = nullptr;
std::atomic<bool> initStarted(false);
std::atomic<bool> sawEndDuringInit(false);
std::atomic<bool> initFinished(false);
// The manager's ORB, kept: on 2.0 the manager itself is gone after the end.
CORBA::ORB_var orb;

// Whether the ORB has been shut down (or destroyed with its manager).
bool orbEnded() {
  try {
    orb->work_pending();
    return false;
  } catch (const CORBA::BAD_INV_ORDER&) {
    return true;
  } catch (const CORBA::OBJECT_NOT_EXIST&) {
    return true;
  }
}

// Holds the start-up until the end has been requested.
void slowModuleInit(RTC::Manager* manager) {
  orb = CORBA::ORB::_duplicate(manager->getORB());
  initStarted = true;
  for (int i = 0; i < 1000 && !runner->endRequested(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  sawEndDuringInit = runner->endRequested();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  initFinished = true;
}

TEST(ManagerRunner, EndDuringStartUpWaitsForStartUpThenShutsDown) {
  qtest::TempDir dir;
  std::string conf = qtest::writeRtcConf(dir, "");
  setenv("RTC_MANAGER_CONFIG", conf.c_str(), 1);

  ::testing::internal::CaptureStdout();
  runner = new ManagerRunner(slowModuleInit);
  EXPECT_FALSE(runner->endRequested());
  EXPECT_EQ(runner->open(0), 0);
  while (!initStarted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  runner->end();
  // end() came back only after the start-up had finished and the manager was down.
  EXPECT_TRUE(sawEndDuringInit);
  EXPECT_TRUE(initFinished);
  EXPECT_TRUE(orbEnded());
  EXPECT_FALSE(quillon::managerRunning());
  delete runner;
  runner = nullptr;
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            " - Activating ManagerRunner\n - ManagerRunner::svc() starts.\n - ManagerRunner::svc() ending.\n"
            " - ManagerRunner::svc() ends.\n");
}

}  // namespace

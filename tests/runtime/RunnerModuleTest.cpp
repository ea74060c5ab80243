// The runner with the plug-in's own module initialisation: every component
// type and the tick-driven context type are registered, and one DEDIRED exists.
#include "runtime/ManagerRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/plugin/FakeHostApi.h"
#include "tests/support/TestSupport.h"

namespace {

RTC::RTObject_impl* neverCreate(RTC::Manager*) { return nullptr; }
void neverDelete(RTC::RTObject_impl*) {}
RTC::ExecutionContextBase* neverCreateContext() { return nullptr; }
void neverDeleteContext(RTC::ExecutionContextBase*) {}

int dediredCount() {
  int count = 0;
  for (RTC::RTObject_impl* component : RTC::Manager::instance().getComponents())
    count += std::string(component->getTypeName()) == "DEDIRED" ? 1 : 0;
  return count;
}

TEST(ManagerRunner, RegistersEveryTypeAndCreatesOneDEDIRED) {
  fakehost::install();
  qtest::TempDir dir;
  std::string conf = qtest::writeRtcConf(dir, "");
  setenv("RTC_MANAGER_CONFIG", conf.c_str(), 1);

  ::testing::internal::CaptureStdout();
  ManagerRunner* runner = new ManagerRunner();
  EXPECT_EQ(runner->open(0), 0);
  for (int i = 0; i < 500 && dediredCount() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(dediredCount(), 1);

  RTC::Manager& manager = RTC::Manager::instance();
  for (const char* type : {"RobotRTC", "RangeRTC", "CameraRTC", "AccelerometerRTC", "GyroRTC", "DepthRTC",
                           "ObjectRTC", "DEDIRED"}) {
    coil::Properties profile;
    profile["implementation_id"] = type;
    // A second registration under a registered type is refused.
    EXPECT_FALSE(manager.registerFactory(profile, neverCreate, neverDelete)) << type;
  }
  EXPECT_FALSE(manager.registerECFactory("SynchExtTriggerEC", neverCreateContext, neverDeleteContext));
  RTC::ExecutionContextBase* context = manager.createContext("SynchExtTriggerEC");
  ASSERT_NE(context, nullptr);
  delete context;

  runner->end();
  delete runner;
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            " - Activating ManagerRunner\n - ManagerRunner::svc() starts.\n - ManagerRunner::svc() ending.\n"
            " - ManagerRunner::svc() ends.\n");
  EXPECT_TRUE(CORBA::is_nil(manager.getPOA()));
}

// Creating DEDIRED fails when no component can get its context type; the
// process then ends with the line on standard error.
void startWithUnknownContextType() {
  qtest::TempDir dir;
  std::string conf = qtest::writeRtcConf(dir, "", "exec_cxt.periodic.type: NoSuchContext\n");
  setenv("RTC_MANAGER_CONFIG", conf.c_str(), 1);
  ManagerRunner* runner = new ManagerRunner();
  runner->open(0);
  std::this_thread::sleep_for(std::chrono::seconds(30));
}

TEST(ManagerRunnerDeathTest, FailedDEDIREDCreationAbortsWithItsLine) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  fakehost::install();
  EXPECT_DEATH(startWithUnknownContextType(), "Component create failed\\.");
}

}  // namespace

// The runner with the plug-in's own module initialisation: every component
// type and the tick-driven context type are registered, one DEDIRED exists,
// and spawns wait for the manager to run.
#include "runtime/ManagerRunner.h"

#include <rtm/RTC.h>
#include <rtm/RTObject.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>
#include <thread>

#include "plugin/PluginRuntime.h"
#include "runtime/ContextRelease.h"
#include "runtime/MiddlewareLine.h"
#include "runtime/RTCHolder.h"
#include "runtime/Spawn.h"
#include "service/TaskQueue.h"
#include "tests/support/FakeHost.h"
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
  fakehost::Scope fakeHost;
  fakehost::addObject(11, "box", 0);
  qtest::TempDir dir;
  std::string conf = qtest::writeRtcConf(dir, "");
  setenv("RTC_MANAGER_CONFIG", conf.c_str(), 1);

  // A menu spawn before the runner has its manager up is refused without
  // touching the manager, which the runner then initialises as it should.
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(spawnObject("box", ""), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            " -- Spawning Object RTC (objectName = box)\n --- RTC::Manager is not running yet. RTC not created.\n");
  EXPECT_TRUE(rtcHolder().entries().empty());

  ::testing::internal::CaptureStdout();
  ManagerRunner* runner = new ManagerRunner(moduleInit);
  EXPECT_EQ(runner->open(0), 0);
  for (int i = 0; i < 3000 && !quillon::managerRunning(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(quillon::managerRunning());
  ASSERT_EQ(dediredCount(), 1);

  RTC::Manager& manager = RTC::Manager::instance();
  std::vector<const char*> types = {"RobotRTC", "RangeRTC", "CameraRTC", "AccelerometerRTC",
                                     "GyroRTC",  "DepthRTC", "ObjectRTC", "DEDIRED"};
  // 1.2.2 deletes a refused factory's numbering policy without telling the
  // policy factory, which then aborts when a later policy takes the same
  // address: one refusal there.
  if (std::string(quillon::middlewareLine()) == "1.2") types.resize(1);
  for (const char* type : types) {
    coil::Properties profile;
    profile["implementation_id"] = type;
    // A second registration under a registered type is refused.
    EXPECT_FALSE(manager.registerFactory(profile, neverCreate, neverDelete)) << type;
  }
  EXPECT_FALSE(manager.registerECFactory("SynchExtTriggerEC", neverCreateContext, neverDeleteContext));
  RTC::ExecutionContextBase* context = manager.createContext("SynchExtTriggerEC");
  ASSERT_NE(context, nullptr);
  quillon::releaseContext(context, manager.getPOA());

  // Once the manager runs, the same spawn creates and holds its component.
  EXPECT_EQ(spawnObject("box", ""), 0);
  EXPECT_EQ(rtcHolder().entries().size(), 1u);
  rtcHolder().clear();

  runner->end();
  delete runner;
  EXPECT_FALSE(quillon::managerRunning());
  std::string out = ::testing::internal::GetCapturedStdout();
  const std::string starting = " - Activating ManagerRunner\n - ManagerRunner::svc() starts.\n";
  const std::string ending = " - ManagerRunner::svc() ending.\n - ManagerRunner::svc() ends.\n";
  // Then the address the components publish, one line.
  EXPECT_EQ(out.find(starting + " - ManagerRunner: components publish 127.0.0.1:"), 0u) << out;
  EXPECT_NE(out.find(" -- Spawning Object RTC (objectName = box)\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" - Registering RTC(box) in RTCHolder\n -- ExtraEC is nil. Default EC[0] is used.\n" + ending),
            std::string::npos)
      << out;
  EXPECT_EQ(out.size() - out.rfind(ending), ending.size()) << out;
  EXPECT_TRUE(CORBA::is_nil(manager.getPOA()));
}

std::atomic<bool> moduleInitDone(false);
std::atomic<bool> moduleInitMayReturn(false);

// The plug-in's module initialisation, held until the test lets it return:
// DEDIRED exists, and the manager does not take spawns yet.
void heldModuleInit(RTC::Manager* manager) {
  moduleInit(manager);
  moduleInitDone = true;
  while (!moduleInitMayReturn) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST(ManagerRunner, ASpawnRequestedWhileTheManagerStartsWaitsForIt) {
  fakehost::Scope fakeHost;
  fakehost::addObject(11, "box", 0);
  qtest::TempDir dir;
  std::string conf = qtest::writeRtcConf(dir, "");
  setenv("RTC_MANAGER_CONFIG", conf.c_str(), 1);

  ::testing::internal::CaptureStdout();
  ManagerRunner* runner = new ManagerRunner(heldModuleInit);
  EXPECT_EQ(runner->open(0), 0);
  for (int i = 0; i < 3000 && !moduleInitDone; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(moduleInitDone.load());
  ASSERT_TRUE(quillon::managerStarting());

  Task task;
  task.kind = SPAWNOBJECT;
  task.subject = "box";
  std::atomic<bool> answered(false);
  TaskResult result;
  std::thread client([&] {
    result = requestTask(task);
    answered = true;
  });
  // Host messages while the manager starts leave the spawn queued.
  for (int i = 0; i < 50; ++i) {
    executeNextTask();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_FALSE(answered.load());

  moduleInitMayReturn = true;
  for (int i = 0; i < 3000 && !answered; ++i) {
    executeNextTask();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  client.join();
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(rtcHolder().entries().size(), 1u);
  rtcHolder().clear();

  runner->end();
  delete runner;
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("not running yet"), std::string::npos) << out;
}

// Creating DEDIRED fails when no component can get its context type; the
// process then ends with the line on standard error.
void startWithUnknownContextType() {
  qtest::TempDir dir;
  std::string conf = qtest::writeRtcConf(dir, "", "exec_cxt.periodic.type: NoSuchContext\n");
  setenv("RTC_MANAGER_CONFIG", conf.c_str(), 1);
  ManagerRunner* runner = new ManagerRunner(moduleInit);
  runner->open(0);
  std::this_thread::sleep_for(std::chrono::seconds(30));
}

TEST(ManagerRunnerDeathTest, FailedDEDIREDCreationAbortsWithItsLine) {
  if (std::string(quillon::middlewareLine()) != "1.1")
    GTEST_SKIP() << "1.2 and 2.0 give an unknown context type a periodic context: the creation does not fail";
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  fakehost::Scope fakeHost;
  EXPECT_DEATH(startWithUnknownContextType(), "Component create failed\\.");
}

}  // namespace

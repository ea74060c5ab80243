// The real path: the headless host with a scene, the plug-in, the bundled
// middleware, components spawned from the menu and driven by simulated steps.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/plugin/OutputOrder.h"
#include "tests/support/TestSupport.h"

namespace {

using outputorder::inOrder;

// A spawn whose argument the running manager refuses (two "?") creates
// nothing; it prints this line only once the manager runs.
const char* const managerUpLine = " --- Failed to create RTC.\n";

struct HostRun {
  qtest::ProcessResult result;
  std::string afterStartUp;  // stdout of the commands, after the start-up attempts
};

// The manager comes up on the runner's thread after the plug-in has started,
// and menu spawns are refused until then: the commands go to the host once a
// spawn has reached the running manager.
HostRun runHost(const std::string& commands) {
  static qtest::TempDir dir;
  static const std::string conf = qtest::writeRtcConf(dir, "");
  qtest::BackgroundProcess host({qtest::binDir() + "/quillon-host", "--plugin",
                                 qtest::binDir() + "/libv_repExtQuillon.so", "--scene",
                                 qtest::sourceDir() + "/examples/arm.json"},
                                {"RTC_MANAGER_CONFIG=" + conf});
  bool up = false;
  for (int attempt = 0; attempt < 60 && !up; ++attempt) {
    host.writeLine("menu Add Object RTC\nanswer Floor\nanswer a?b");
    up = host.waitForOutput(managerUpLine, 1.0);
  }
  HostRun run;
  if (up) host.writeLine(commands);
  host.closeStdin();
  run.result.exitCode = host.wait(50);
  run.result.timedOut = run.result.exitCode == -1;
  run.result.out = host.out();
  run.result.err = host.err();
  // The last attempt's line: under load an earlier attempt may still have
  // been on its way when the next was sent.
  std::string::size_type at = run.result.out.rfind(managerUpLine);
  if (up && at != std::string::npos) run.afterStartUp = run.result.out.substr(at);
  EXPECT_TRUE(up) << run.result.out << run.result.err;
  return run;
}

// Quitting right after the start: the end may shut the manager down before
// its ORB thread has run. Many hosts at once make that likely; every one
// must still end cleanly.
TEST(EndToEnd, QuitRightAfterStartEndsCleanly) {
  static qtest::TempDir dir;
  static const std::string conf = qtest::writeRtcConf(dir, "");
  std::vector<std::unique_ptr<qtest::BackgroundProcess>> hosts;
  for (int i = 0; i < 24; ++i) {
    hosts.emplace_back(new qtest::BackgroundProcess(
        {qtest::binDir() + "/quillon-host", "--plugin", qtest::binDir() + "/libv_repExtQuillon.so"},
        {"RTC_MANAGER_CONFIG=" + conf}));
    hosts.back()->writeLine("quit");
    hosts.back()->closeStdin();
  }
  for (const std::unique_ptr<qtest::BackgroundProcess>& host : hosts) {
    EXPECT_EQ(host->wait(50), 0) << host->err();
    EXPECT_TRUE(inOrder(host->out(), {"Quillon plugin safely loaded.", "Shutting Down RTC::Manager......",
                                      " - ManagerRunner::svc() ends.", "exiting v_repEnd"}))
        << host->out();
  }
}

TEST(EndToEnd, CameraSpawnedFromTheMenuRunsWithTheSimulation) {
  HostRun run = runHost("menu Add Camera RTC\nanswer ArmCamera\nanswer conf.default.x=1\nstep 4\nstop\nwait 0.1\nquit");
  const qtest::ProcessResult& r = run.result;
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(inOrder(r.out, {"Quillon plugin safely loaded.", "Camera Menu Selected", "Model Name is ArmCamera",
                              "createComponent Argument is conf.default.x=1",
                              " -- Spawning Camera RTC (objectName = ArmCamera)",
                              " - Registering RTC(ArmCamera) in RTCHolder",
                              " -- ExtraEC is nil. Default EC[0] is used.", " - Starting RobotRTC(ArmCamera)",
                              " -- EC interval = 0.001", " -- Succeeded.", " - Stopping RobotRTC(ArmCamera)",
                              "Shutting Down RTC::Manager......", "Waiting RTC::Manager......",
                              " - ManagerRunner::svc() ending.", " - ManagerRunner::svc() ends.",
                              "exiting v_repEnd"}));
  EXPECT_EQ(qtest::countOf(r.out, " - Starting RobotRTC("), 1);
  EXPECT_EQ(qtest::countOf(r.out, " - Stopping RobotRTC("), 1);
}

TEST(EndToEnd, CancelledDialogSpawnsNothingAndFailuresPrintTheirLines) {
  HostRun run = runHost(
      "menu Add Robot RTC\ncancel\n"
      "menu Add Camera RTC\nanswer RedBox\nanswer\n"
      "menu Add Range RTC\nanswer Arm\nanswer\n"
      "menu Add Acceleration RTC\nanswer Nothing\nanswer\n"
      "menu Add Gyro RTC\nanswer Gyro\nanswer\n"
      "menu Add Robot RTC\nanswer Arm\nanswer\n"
      "quit");
  const qtest::ProcessResult& r = run.result;
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(inOrder(r.out, {"Robot Menu Selected", "Camera Menu Selected", "Model Name is RedBox",
                              " -- Spawning Camera RTC (objectName = RedBox)",
                              " --- Object RedBoxis not Vision Sensor Type.", "Range Menu Selected",
                              " -- Spawning RTC (objectName = Arm)", " --- Failed to get object handle.",
                              " -- Spawning AccelerometerRTC (objectName = Nothing)",
                              " --- Failed to get object handle.", " -- Spawning GyroRTC (objectName = Gyro)",
                              " - Registering RTC(Gyro) in RTCHolder", " -- Spawning RTC (objectName = Arm)",
                              " --- jointNames = Arm_joint1,Arm_joint2,Arm_joint3",
                              " - Registering RTC(Arm) in RTCHolder"}));
  // The cancelled robot dialog asked nothing further.
  EXPECT_EQ(qtest::countOf(run.afterStartUp, "Model Name is "), 5);
  EXPECT_EQ(qtest::countOf(r.out, " - Registering RTC("), 2);
}

TEST(EndToEnd, TenActiveComponentsStopAndUnloadPromptly) {
  const char* objects[] = {"Floor",     "Arm",      "Arm_joint1", "Arm_link1",   "Arm_joint2",
                           "Arm_link2", "RedBox",   "BlueBox",    "GreenSphere", "Wall"};
  std::string commands;
  for (const char* object : objects) commands += std::string("menu Add Object RTC\nanswer ") + object + "\nanswer\n";
  commands += "step 3\nstop\nwait 0.1\nstep 2\nquit";
  HostRun run = runHost(commands);
  const qtest::ProcessResult& r = run.result;
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> stopping;
  for (const char* object : objects) stopping.push_back(std::string(" - Stopping RobotRTC(") + object + ")");
  EXPECT_TRUE(inOrder(r.out, stopping));
  EXPECT_EQ(qtest::countOf(r.out, " -- Succeeded."), 20);
  EXPECT_EQ(qtest::countOf(r.out, " - Stopping RobotRTC("), 20);
  EXPECT_TRUE(inOrder(r.out, {"exiting v_repEnd"}));
}

}  // namespace

// Start-up and end of the plug-in as a host sees them: a small test host
// loads libv_repExtQuillon.so from a folder whose libv_rep.so is missing,
// lacks a function, or reports a chosen version.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/plugin/OutputOrder.h"
#include "tests/support/TestSupport.h"

namespace {

std::string plugin() { return qtest::binDir() + "/libv_repExtQuillon.so"; }
// The folder selects the case, because the test host looks for libv_rep.so beside its own
// executable.
std::string host(const char* folder) { return std::string(QUILLON_FAKE_HOST_DIR) + "/" + folder + "/quillon-test-host"; }

using outputorder::inOrder;

// A refused start holds no library, added no menu item and started no thread.
void expectNothingLeft(const qtest::ProcessResult& r) {
  EXPECT_NE(r.out.find("test host: start result 0\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("test host: host library loaded no\n"), std::string::npos) << r.out;
  // The one thread is the test host's main thread.
  EXPECT_NE(r.out.find("test host: threads 1\n"), std::string::npos) << r.out;
  // These two search the whole output, so a menu entry or runner that was set up and then taken
  // back would fail as well.
  EXPECT_EQ(r.out.find("simAddModuleMenuEntry"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("ManagerRunner"), std::string::npos) << r.out;
}

TEST(PluginStart, RefusesWithoutHostLibrary) {
  qtest::ProcessResult r = qtest::runProcess({host("nolib"), plugin()}, "", 30);
  // The test host exits with 0 after a refused start too. Another code means it never got as far
  // as calling v_repStart, or that it crashed.
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Position 0 means the message is the first thing printed, and with the result line in the same
  // text nothing can come between the two.
  EXPECT_EQ(r.out.find("Error, could not find or correctly load the V-REP library. Cannot start 'Marrowfen' "
                       "plugin.\ntest host: start result 0\n"),
            0u)
      << r.out;
  expectNothingLeft(r);
}

// Compares the complete output: the missing function is named, and no "host:" line appears, so the
// start is refused before the version is even asked for.
TEST(PluginStart, RefusesWhenAHostFunctionIsMissing) {
  qtest::ProcessResult r = qtest::runProcess({host("missing"), plugin()}, "", 30);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "Could not find function simSetJointForce\n"
            "Error, could not find all required functions in the V-REP library. Cannot start 'Marrowfen' plugin.\n"
            "test host: start result 0\n"
            "test host: host library loaded no\n"
            "test host: threads 1\n");
  expectNothingLeft(r);
}

// 20603 is the highest version refused; the test below accepts 20604. Reading the version is the
// single host call before the refusal.
TEST(PluginStart, RefusesVersion20603) {
  qtest::ProcessResult r =
      qtest::runProcess({host("complete"), plugin()}, "", 30, {"QUILLON_FAKE_HOST_VERSION=20603"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "host: simGetIntegerParameter 1 -> 20603\n"
            "Sorry, your V-REP copy is somewhat old. Cannot start 'Marrowfen' plugin.\n"
            "test host: start result 0\n"
            "test host: host library loaded no\n"
            "test host: threads 1\n");
  expectNothingLeft(r);
}

// Follows one full life of the plug-in: start, one message, end. The configuration lies in dir,
// which has to outlive the process that reads it.
TEST(PluginStart, AcceptsVersion20604AndEndsCleanly) {
  qtest::TempDir dir;
  std::string conf = qtest::writeRtcConf(dir, "");
  qtest::ProcessResult r = qtest::runProcess({host("complete"), plugin(), "1234"}, "", 50,
                                             {"QUILLON_FAKE_HOST_VERSION=20604", "RTC_MANAGER_CONFIG=" + conf});
  // Checked before the exit code, so that a hang is reported as one, together with the output so
  // far.
  ASSERT_FALSE(r.timedOut) << r.out;
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> startLines = {"host: simGetIntegerParameter 1 -> 20604"};
  const char* labels[] = {"Add Robot RTC", "Add Range RTC",  "Add Camera RTC", "Add Acceleration RTC",
                          "Add Gyro RTC",  "Add Depth RTC",  "Add Object RTC"};
  // The item handles count up from 100 in the order of the labels: i = 0 gives "100 1 Add Robot
  // RTC" and i = 6 gives "106 1 Add Object RTC".
  for (int i = 0; i < 7; ++i) {
    startLines.push_back("host: simAddModuleMenuEntry Pelluna");
    startLines.push_back("host: simSetModuleMenuItemState " + std::to_string(100 + i) + " 1 " + labels[i]);
  }
  // The runner is activated after the last menu item and before the time step is read.
  startLines.push_back(" - Activating ManagerRunner");
  startLines.push_back("host: simGetSimulationTimeStep");
  startLines.push_back("Quillon plugin safely loaded.");
  startLines.push_back("test host: start result 1");
  startLines.push_back("test host: host library loaded yes");
  // Other lines may lie between these, which matters because the runner thread prints at the same
  // time.
  EXPECT_TRUE(inOrder(r.out, startLines));
  // The host's mode is 7 here, so the message has to set 7 again after silencing with 0.
  EXPECT_TRUE(inOrder(r.out, {"test host: start result 1", "host: simGetIntegerParameter 0 -> 7",
                              "host: simSetIntegerParameter 0 0", "host: simGetSimulationTime",
                              "host: simSetIntegerParameter 0 7", "test host: message 1234 answered null",
                              "Shutting Down RTC::Manager......", "Waiting RTC::Manager......",
                              "exiting v_repEnd", "test host: ended"}));
  // The runner's lines have lists of their own because they come from another thread. This one
  // shows that v_repEnd waits for the runner: both of its closing lines precede "exiting
  // v_repEnd".
  EXPECT_TRUE(inOrder(r.out, {"Waiting RTC::Manager......", " - ManagerRunner::svc() ending.",
                              " - ManagerRunner::svc() ends.", "exiting v_repEnd"}));
  // When the runner starts is not fixed against the main thread's lines, just against its own
  // ending.
  EXPECT_TRUE(inOrder(r.out, {" - ManagerRunner::svc() starts.", " - ManagerRunner::svc() ending."}));
}

}  // namespace

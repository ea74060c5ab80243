// Start-up and end of the plug-in as a host sees them: a small test host
// loads libv_repExtQuillon.so from a folder whose libv_rep.so is missing,
// lacks a function, or reports a chosen version; another loads a simulator
// library first, as V-REP and CoppeliaSim do.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/plugin/OutputOrder.h"
#include "tests/support/TestSupport.h"

namespace {

// The path of the plug-in file that the refusal and version tests hand to the test host as its
// first argument.
std::string plugin() { return qtest::binDir() + "/libv_repExtQuillon.so"; }
// The folder picks the case: "nolib", "missing" and "complete" each have a quillon-test-host of
// their own, so a test chooses what the plug-in will find by choosing which copy it runs.
std::string host(const char* folder) { return std::string(QUILLON_FAKE_HOST_DIR) + "/" + folder + "/quillon-test-host"; }

using outputorder::inOrder;

// A refused start holds no library, added no menu item and started no thread.
void expectNothingLeft(const qtest::ProcessResult& r) {
  // The newline at the end of the searched text matters where a number ends the line: without it,
  // "threads 1" would also be found in "threads 12".
  EXPECT_NE(r.out.find("test host: start result 0\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("test host: host library loaded no\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("test host: threads 1\n"), std::string::npos) << r.out;
  // These two texts do appear in the output of an accepted start, as
  // AcceptsVersion20604AndEndsCleanly expects them, so their absence here shows that the start
  // stopped before the menu and the manager's runner.
  EXPECT_EQ(r.out.find("simAddModuleMenuEntry"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("ManagerRunner"), std::string::npos) << r.out;
}

TEST(PluginStart, RefusesWithoutHostLibrary) {
  qtest::ProcessResult r = qtest::runProcess({host("nolib"), plugin()}, "", 30);
  // A refused start is no failure of the host, which must still exit with 0. ASSERT ends the test
  // here, because the output of a host that failed would not say anything about the refusal.
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Position 0 means that the error is the first thing printed and that the start result follows
  // it directly. The output after that is left to expectNothingLeft.
  EXPECT_EQ(r.out.find("Error, could not find or correctly load the V-REP library. Cannot start 'Marrowfen' "
                       "plugin.\ntest host: start result 0\n"),
            0u)
      << r.out;
  expectNothingLeft(r);
}

TEST(PluginStart, RefusesWhenAHostFunctionIsMissing) {
  qtest::ProcessResult r = qtest::runProcess({host("missing"), plugin()}, "", 30);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The whole output is compared, so one extra line fails the test. It holds no
  // simGetIntegerParameter line: the start is refused for the missing function before the host is
  // asked for its version.
  EXPECT_EQ(r.out,
            "Could not find function simSetJointForce\n"
            "Error, could not find all required functions in the V-REP library. Cannot start 'Marrowfen' plugin.\n"
            "test host: start result 0\n"
            "test host: host library loaded no\n"
            "test host: threads 1\n");
  expectNothingLeft(r);
}

TEST(PluginStart, RefusesVersion20603) {
  // 20603 is the last refused version and 20604, in the next test, the first accepted one. The two
  // tests hold the limit from both sides, so a change of the limit has to change both.
  qtest::ProcessResult r =
      qtest::runProcess({host("complete"), plugin()}, "", 30, {"QUILLON_FAKE_HOST_VERSION=20603"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The version query is the one host call in the output, so the refusal comes before any menu
  // item is added.
  EXPECT_EQ(r.out,
            "host: simGetIntegerParameter 1 -> 20603\n"
            "Sorry, your V-REP copy is somewhat old. Cannot start 'Marrowfen' plugin.\n"
            "test host: start result 0\n"
            "test host: host library loaded no\n"
            "test host: threads 1\n");
  expectNothingLeft(r);
}

TEST(PluginStart, AcceptsVersion20604AndEndsCleanly) {
  qtest::TempDir dir;
  std::string conf = qtest::writeRtcConf(dir, "");
  // The third argument is the number of the message the test host sends after the start; it comes
  // back below in "message 1234 answered null".
  qtest::ProcessResult r = qtest::runProcess({host("complete"), plugin(), "1234"}, "", 50,
                                             {"QUILLON_FAKE_HOST_VERSION=20604", "RTC_MANAGER_CONFIG=" + conf});
  // The time-out is checked before the exit code, so that a host that hangs is reported as hanging
  // and not as one that ended badly.
  ASSERT_FALSE(r.timedOut) << r.out;
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> startLines = {"host: simGetIntegerParameter 1 -> 20604"};
  const char* labels[] = {"Add Robot RTC", "Add Range RTC",  "Add Camera RTC", "Add Acceleration RTC",
                          "Add Gyro RTC",  "Add Depth RTC",  "Add Object RTC"};
  // The host numbers the menu items from 100 in the order they are added, so the order of the
  // labels is part of the test: i = 0 expects "100 1 Add Robot RTC" and i = 6 expects "106 1 Add
  // Object RTC".
  for (int i = 0; i < 7; ++i) {
    startLines.push_back("host: simAddModuleMenuEntry Pelluna");
    startLines.push_back("host: simSetModuleMenuItemState " + std::to_string(100 + i) + " 1 " + labels[i]);
  }
  startLines.push_back(" - Activating ManagerRunner");
  startLines.push_back("host: simGetSimulationTimeStep");
  startLines.push_back("Quillon plugin safely loaded.");
  startLines.push_back("test host: start result 1");
  startLines.push_back("test host: host library loaded yes");
  EXPECT_TRUE(inOrder(r.out, startLines));
  // While it handles a message, the plug-in sets integer parameter 0 to 0 and puts back the value
  // it read, here 7, before it answers. The end comes after that: the manager is shut down and
  // waited for before v_repEnd returns.
  EXPECT_TRUE(inOrder(r.out, {"test host: start result 1", "host: simGetIntegerParameter 0 -> 7",
                              "host: simSetIntegerParameter 0 0", "host: simGetSimulationTime",
                              "host: simSetIntegerParameter 0 7", "test host: message 1234 answered null",
                              "Shutting Down RTC::Manager......", "Waiting RTC::Manager......",
                              "exiting v_repEnd", "test host: ended"}));
  // The runner has to finish between the wait and the return from v_repEnd; otherwise its thread
  // could still be running when the plug-in is unloaded.
  EXPECT_TRUE(inOrder(r.out, {"Waiting RTC::Manager......", " - ManagerRunner::svc() ending.",
                              " - ManagerRunner::svc() ends.", "exiting v_repEnd"}));
  // The runner's first line is compared with its own later line alone, since it comes from another
  // thread and has no fixed place among the lines of the start.
  EXPECT_TRUE(inOrder(r.out, {" - ManagerRunner::svc() starts.", " - ManagerRunner::svc() ending."}));
}

}  // namespace

namespace {

// The plug-in started by a host that loaded a simulator library first: each
// profile's library by path and by bare name (found through LD_LIBRARY_PATH),
// the 4.x ones also without each optional function the plug-in binds, under
// another name (4.6's -H library), and started on demand through simInit
// with the library's path. The plug-in binds that library and no other, says
// where it runs and what it found, and its menu is there after the first
// message even where the host refused it on the UI thread (4.6).
TEST(PluginStart, BindsTheSimulatorLibraryTheHostLoaded) {
  const std::string bin = qtest::binDir();
  const std::string tests = QUILLON_FAKE_HOST_DIR;
  qtest::TempDir dir;
  const std::string conf = qtest::writeRtcConf(dir, "");
  const std::string headless = dir.file("libcoppeliaSimHeadless.so");
  // The link gives the 4.6 library a second name. The expected output below names the link's own
  // path, so the plug-in has to report the name the library was loaded under, not the file the
  // link points to.
  ASSERT_EQ(0, symlink((bin + "/coppeliasim-4.6/libcoppeliaSim.so").c_str(), headless.c_str()));
  struct Case {
    std::string folder;
    const char* file;
    bool bareName;
    bool onDemand;
    const char* simulator;
    const char* optional;
  };
  // Both texts belong to a successful start: a library without simGetInt32Param changes this line
  // and nothing else that is expected below.
  const char* none = "found: none; not found: simGetInt32Param";
  const char* all = "found: simGetInt32Param; not found: none";
  const std::string without44 = tests + "/coppeliasim-4.4-without-simGetInt32Param";
  const std::string without46 = tests + "/coppeliasim-4.6-without-simGetInt32Param";
  const char* v36 = "V-REP 3.6.2 (program version 30602)";
  const char* v44 = "CoppeliaSim 4.4.0 (program version 40400)";
  const char* v46 = "CoppeliaSim 4.6.0 (program version 40600)";
  const Case cases[] = {
      {bin, "libv_rep.so", false, false, v36, none},
      {bin, "libv_rep.so", true, false, v36, none},
      {bin + "/coppeliasim-4.4", "libcoppeliaSim.so", false, false, v44, all},
      {bin + "/coppeliasim-4.4", "libcoppeliaSim.so", true, false, v44, all},
      {without44, "libcoppeliaSim.so", false, false, v44, none},
      {without44, "libcoppeliaSim.so", true, false, v44, none},
      {bin + "/coppeliasim-4.6", "libcoppeliaSim.so", false, false, v46, all},
      {bin + "/coppeliasim-4.6", "libcoppeliaSim.so", true, false, v46, all},
      {without46, "libcoppeliaSim.so", false, false, v46, none},
      {without46, "libcoppeliaSim.so", true, false, v46, none},
      {dir.path(), "libcoppeliaSimHeadless.so", true, false, v46, all},
      {bin + "/coppeliasim-4.6", "libcoppeliaSim.so", true, true, v46, all},
      {without46, "libcoppeliaSim.so", true, true, v46, none},
  };
  for (const Case& c : cases) {
    // The same full path is expected for both ways of loading: for a bare name, the loader joins
    // the LD_LIBRARY_PATH folder and the file name with a slash, which gives this very string.
    const std::string path = c.folder + "/" + c.file;
    const std::string what = path + (c.bareName ? " by bare name" : " by path") + (c.onDemand ? ", simInit" : "");
    std::vector<std::string> argv = {tests + "/quillon-start-host", c.bareName ? c.file : path,
                                     bin + (c.onDemand ? "/libsimQuillon.so" : "/libv_repExtQuillon.so")};
    if (c.onDemand) argv.push_back("simInit");
    std::vector<std::string> env = {"RTC_MANAGER_CONFIG=" + conf};
    // Set for bare names alone, so that a case by path cannot pass through the search path.
    if (c.bareName) env.push_back("LD_LIBRARY_PATH=" + c.folder);
    qtest::ProcessResult r = qtest::runProcess(argv, "", 50, env);
    // A failed ASSERT leaves the whole test, so the cases after it do not run; "what" tells which
    // case it was.
    ASSERT_FALSE(r.timedOut) << what << "\n" << r.out;
    ASSERT_EQ(r.exitCode, 0) << what << "\n" << r.err;
    // The start host sends five messages and three of them are checked here. "exiting v_repEnd" is
    // expected in the simInit cases too, where the host calls simCleanup instead.
    EXPECT_TRUE(inOrder(r.out, {std::string(" - Quillon runs in ") + c.simulator + ", through " + path,
                                std::string(" -- optional host functions ") + c.optional,
                                "Quillon plugin safely loaded.", "start host: start result 1",
                                "start host: message 269 answered null", "start host: message 298 answered null",
                                "start host: message 286 answered null", "start host: menu item Add Robot RTC there",
                                "exiting v_repEnd", "start host: ended"}))
        << what;
    // The start host prints this text when a library with one of the simulators' usual names is
    // loaded from a path other than its own.
    EXPECT_EQ(r.out.find("another simulator library"), std::string::npos) << what << "\n" << r.out;
    EXPECT_EQ(r.out.find("loaded by the plug-in"), std::string::npos) << what;
    EXPECT_EQ(r.err.find("host API error"), std::string::npos) << what << "\n" << r.err;
  }
}

}  // namespace

namespace {

// In CoppeliaSim 4.6 with -H no plug-in loads at start-up, and a script's
// loadPlugin('simQuillon') loads libsimQuillon.so, the same file, through
// simInit; without -H the plug-in started at start-up already and refuses
// that second start, which leaves it running.
TEST(PluginStart, LoadedOnDemandIn46AndStartedOnlyOnce) {
  qtest::TempDir dir;
  const std::string conf = qtest::writeRtcConf(dir, "");
  // This local name hides the host() helper above for the rest of the test.
  const std::string host = qtest::binDir() + "/quillon-host";
  // The input ends after "step 2" without a quit, and the host must still end the plug-in and exit
  // with 0.
  qtest::ProcessResult headless =
      qtest::runProcess({host, "--as", "coppeliasim-4.6", "-H", "--load-plugin", "Quillon"}, "step 2\n", 50,
                        {"RTC_MANAGER_CONFIG=" + conf});
  ASSERT_EQ(headless.exitCode, 0) << headless.err;
  EXPECT_TRUE(inOrder(headless.out, {" - Quillon runs in CoppeliaSim 4.6.0 (program version 40600), through " +
                                         qtest::binDir() + "/coppeliasim-4.6/libcoppeliaSim.so",
                                     "Quillon plugin safely loaded.", "exiting v_repEnd"}));
  EXPECT_NE(headless.err.find("plug-in 'simQuillon' started on demand"), std::string::npos) << headless.err;
  // The name of the file used at start-up must not turn up in the host's messages, which shows
  // that the start on demand was the first one.
  EXPECT_EQ(headless.err.find("libv_repExtQuillon"), std::string::npos) << headless.err;

  qtest::ProcessResult both = qtest::runProcess({host, "--as", "coppeliasim-4.6", "--load-plugin", "Quillon"},
                                                "step 2\n", 50, {"RTC_MANAGER_CONFIG=" + conf});
  ASSERT_EQ(both.exitCode, 0) << both.err;
  EXPECT_TRUE(inOrder(both.out, {"Quillon plugin safely loaded.",
                                 "Quillon: the plug-in was started already in this process; this start is refused.",
                                 "Shutting Down RTC::Manager......", "exiting v_repEnd"}));
  // One start and one end for two attempts: if the refused start also ran the end, the second
  // count would be 2 and the running plug-in would have been shut down early.
  EXPECT_EQ(qtest::countOf(both.out, "Quillon plugin safely loaded."), 1) << both.out;
  EXPECT_EQ(qtest::countOf(both.out, "exiting v_repEnd"), 1) << both.out;
  // The host's names tell the two apart: 'simQuillon' is the refused second start, 'Quillon' the
  // first one, which runs until its regular end.
  EXPECT_NE(both.err.find("plug-in 'simQuillon' refused to start; unloaded"), std::string::npos) << both.err;
  EXPECT_NE(both.err.find("plug-in 'Quillon' ended"), std::string::npos) << both.err;
}

}  // namespace

// The example controller as a user runs it: omniNames, the headless host with
// the plug-in and the arm scene, the quillon client, and arm_controller in its
// own process, connected to the arm's RobotRTC and synchronised with the
// simulation.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/plugin/OutputOrder.h"
#include "tests/support/TestSupport.h"

namespace {

std::string localHostname() {
  char name[256] = {0};
  gethostname(name, sizeof(name) - 1);
  return name;
}

// One printed line of the controller: "<name>: execution N t=T position [..] target [..]".
struct ControllerLine {
  long execution = 0;
  double time = -1;
  std::vector<double> position;
  std::vector<double> target;
};

std::vector<double> bracketed(const std::string& line, const std::string& label) {
  std::vector<double> values;
  const std::string::size_type open = line.find(label + " [");
  if (open == std::string::npos) return values;
  const std::string::size_type begin = open + label.size() + 2;
  std::istringstream in(line.substr(begin, line.find(']', begin) - begin));
  double v;
  while (in >> v) values.push_back(v);
  return values;
}

std::vector<ControllerLine> controllerLines(const std::string& out) {
  std::vector<ControllerLine> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    ControllerLine l;
    if (std::sscanf(line.c_str(), "ArmController0: execution %ld t=%lf", &l.execution, &l.time) < 1) continue;
    l.position = bracketed(line, "position");
    l.target = bracketed(line, "target");
    lines.push_back(l);
  }
  return lines;
}

// The host reads "wait" commands from this feeder, which lets it step while
// the simulation runs, until the feeder is stopped.
class Feeder {
 public:
  explicit Feeder(qtest::BackgroundProcess& host) : host_(host), thread_([this] {
    while (!done_) {
      host_.writeLine("wait 0.2");
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }) {}
  ~Feeder() {
    done_ = true;
    thread_.join();
  }

 private:
  qtest::BackgroundProcess& host_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

class ArmControllerTest : public ::testing::Test {
 protected:
  ArmControllerTest()
      : conf_(qtest::writeRtcConf(dir_, names_.address())),
        // The middleware's defaults: a manager that shuts itself down when
        // its last component goes, and after a while without components.
        controllerConf_(qtest::writeRtcConf(controllerDir_, names_.address(),
                                            "manager.shutdown_on_nortcs: YES\nmanager.shutdown_auto: YES\n")) {
    host_.reset(new qtest::BackgroundProcess(
        {qtest::binDir() + "/quillon-host", "--realtime", "--scene", qtest::sourceDir() + "/examples/arm.json",
         "--plugin", qtest::binDir() + "/libv_repExtQuillon.so"},
        {"RTC_MANAGER_CONFIG=" + conf_}));
    feeder_.reset(new Feeder(*host_));
  }
  ~ArmControllerTest() override {
    feeder_.reset();
    host_->writeLine("quit");
    host_->closeStdin();
    host_->wait(20);
  }

  qtest::ProcessResult quillon(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {qtest::binDir() + "/quillon", "-n", names_.address(), "--wait", "20"};
    argv.insert(argv.end(), args.begin(), args.end());
    return qtest::runProcess(argv, "", 30);
  }

  qtest::TempDir dir_;
  qtest::TempDir controllerDir_;
  qtest::NameServer names_;
  std::string conf_;
  std::string controllerConf_;
  std::unique_ptr<qtest::BackgroundProcess> host_;
  std::unique_ptr<Feeder> feeder_;
};

TEST_F(ArmControllerTest, DrivesTheArmInSimulatedTimeAtItsOwnRate) {
  qtest::ProcessResult spawned = quillon({"spawn", "robot", "Arm"});
  ASSERT_EQ(spawned.exitCode, 0) << spawned.out << spawned.err;

  qtest::BackgroundProcess controller(
      {qtest::binDir() + "/arm_controller", "--robot", "RobotRTC0", "--wait", "20", "-o",
       "exec_cxt.periodic.rate:10", "-o", "Example.ArmController.conf.default.printEvery:1"},
      {"RTC_MANAGER_CONFIG=" + controllerConf_});
  const std::string path = localHostname() + ".host_cxt/ArmController0.rtc";
  ASSERT_TRUE(controller.waitForOutput("ArmController0: connected to " + localHostname() +
                                           ".host_cxt/RobotRTC0.rtc",
                                       30))
      << controller.out() << controller.err();
  EXPECT_NE(controller.out().find("registered as " + path), std::string::npos) << controller.out();

  const std::string syncText = names_.address() + "/" + path;
  qtest::ProcessResult synced = quillon({"sync", syncText});
  ASSERT_EQ(synced.exitCode, 0) << synced.out << synced.err;
  EXPECT_TRUE(host_->waitForOutput(" -- syncRTC to " + syncText, 20)) << host_->out();
  EXPECT_TRUE(host_->waitForOutput(" --- EC[0]'s rate = 10", 20)) << host_->out();
  qtest::ProcessResult listed = quillon({"synced"});
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_NE(listed.out.find(syncText), std::string::npos) << listed.out;
  // Synchronised but not yet started: nothing executes the controller.
  EXPECT_EQ(controller.out().find("execution"), std::string::npos) << controller.out();

  ASSERT_EQ(quillon({"start"}).exitCode, 0);
  ASSERT_TRUE(controller.waitForOutput("ArmController0: execution 20 ", 40)) << controller.out() << host_->out();

  // The robot's own output, seen by a third party, has left the upright pose.
  qtest::ProcessResult watched = qtest::runProcess(
      {qtest::binDir() + "/quillon-watch", "-n", names_.address(), "--seconds", "20", "--count", "2",
       "RobotRTC0:currentPosition"},
      "", 30);
  EXPECT_EQ(watched.exitCode, 0) << watched.err;
  EXPECT_GE(qtest::countOf(watched.out, "RobotRTC0:currentPosition: "), 2) << watched.out;
  EXPECT_EQ(watched.out.find("[0.0000, 0.0000, 0.0000]"), std::string::npos) << watched.out;

  ASSERT_EQ(quillon({"pause"}).exitCode, 0);
  qtest::ProcessResult time = quillon({"time"});
  ASSERT_EQ(time.exitCode, 0) << time.err;
  double simulated = -1;
  ASSERT_EQ(std::sscanf(time.out.c_str(), "Simulation time: %lf", &simulated), 1) << time.out;
  const long steps = std::lround(simulated / 0.05);

  // Every execution printed its line before its tick returned, so the last
  // one is written before the pause was answered; give the reader a moment.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::vector<ControllerLine> lines = controllerLines(controller.out());
  ASSERT_GE(lines.size(), 20u) << controller.out();
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].execution, static_cast<long>(i) + 1);
  // 10 Hz at a 0.05 s step: one execution every second step.
  EXPECT_NEAR(static_cast<double>(lines.back().execution), steps / 2.0, 2.0)
      << steps << " steps, " << simulated << " s\n" << controller.out();
  // Its time is the simulated time of the positions it read: a whole number
  // of steps, 0.1 s per execution at 10 Hz from one printed line to the
  // next, and at most one execution behind the simulation at the pause.
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_NEAR(lines[i].time / 0.05, std::round(lines[i].time / 0.05), 0.02) << lines[i].time;
    if (i > 0) {
      EXPECT_NEAR(lines[i].time - lines[i - 1].time, 0.1 * static_cast<double>(lines[i].execution - lines[i - 1].execution),
                  0.002)
          << controller.out();
    }
  }
  EXPECT_GT(lines.back().time, simulated - 0.1 - 1e-3) << controller.out();
  EXPECT_LE(lines.back().time, simulated + 1e-3) << controller.out();

  // The first execution saw the arm upright; later the joints have moved out
  // and follow the targets (the sine is slower than the joints' top speed).
  ASSERT_EQ(lines.front().position.size(), 3u) << controller.out();
  for (double p : lines.front().position) EXPECT_NEAR(p, 0.0, 1e-3);
  const ControllerLine& last = lines.back();
  ASSERT_EQ(last.position.size(), 3u);
  ASSERT_EQ(last.target.size(), 3u);
  double largest = 0;
  for (size_t j = 0; j < 3; ++j) {
    largest = std::max(largest, std::fabs(last.position[j]));
    EXPECT_NEAR(last.position[j], last.target[j], 0.25) << "joint " << j << "\n" << controller.out();
  }
  EXPECT_GT(largest, 0.1) << controller.out();

  // The end of the run deactivates it in the simulation's context.
  ASSERT_EQ(quillon({"stop"}).exitCode, 0);
  EXPECT_TRUE(controller.waitForOutput("ArmController0: deactivated after ", 20)) << controller.out();
  ASSERT_EQ(kill(controller.pid(), SIGTERM), 0);
  EXPECT_EQ(controller.wait(20), 0) << controller.out() << controller.err();
  EXPECT_NE(controller.out().find("arm_controller: shutting down"), std::string::npos);
}

// Killed through the service, the controller's component exits; the program
// then ends by itself, its manager shut down once, cleanly.
TEST_F(ArmControllerTest, KilledThroughTheServiceItEndsCleanly) {
  qtest::BackgroundProcess controller({qtest::binDir() + "/arm_controller", "-o", "exec_cxt.periodic.rate:10"},
                                      {"RTC_MANAGER_CONFIG=" + controllerConf_});
  const std::string path = localHostname() + ".host_cxt/ArmController0.rtc";
  ASSERT_TRUE(controller.waitForOutput("registered as " + path, 30)) << controller.out() << controller.err();
  const std::string syncText = names_.address() + "/" + path;
  qtest::ProcessResult synced = quillon({"sync", syncText});
  ASSERT_EQ(synced.exitCode, 0) << synced.out << synced.err;

  qtest::ProcessResult killed = quillon({"kill", syncText});
  EXPECT_EQ(killed.exitCode, 0) << killed.out << killed.err;
  EXPECT_EQ(controller.wait(30), 0) << controller.out() << controller.err();
  EXPECT_TRUE(outputorder::inOrder(controller.out(), {"arm_controller: ArmController0 exited",
                                                      "arm_controller: shutting down"}))
      << controller.out();
  qtest::ProcessResult listed = quillon({"synced"});
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_EQ(listed.out.find(syncText), std::string::npos) << listed.out;
}

}  // namespace

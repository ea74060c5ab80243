// The simulator and its tools on two machines: network namespaces that the
// test makes and removes, joined by a link of their own addresses. The
// simulator's machine has a second interface that the tools' machine cannot
// reach, made first so that an ORB left to choose publishes it.
#include <gtest/gtest.h>

#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

const char* const kIp = "/usr/sbin/ip";
// Documentation ranges: never routed anywhere, here only between the two
// namespaces.
const char* const kToolsAddress = "198.51.100.1";
const char* const kSimulatorAddress = "198.51.100.2";
const char* const kIslandAddress = "203.0.113.2";
// The simulator's machine has a name of its own, as another machine would.
const char* const kSimulatorHost = "q27sim";

class TwoMachines {
 public:
  TwoMachines() {
    const std::string id = std::to_string(getpid() % 100000);
    tools_ = "q27t" + id;
    simulator_ = "q27s" + id;
    link_ = "q27l" + id;
    if (geteuid() != 0) {
      problem_ = "not root";
      return;
    }
    const std::vector<std::vector<std::string>> steps = {
        {"netns", "add", tools_},
        {"netns", "add", simulator_},
        {"-n", simulator_, "link", "add", "island0", "type", "veth", "peer", "name", "island1"},
        {"-n", simulator_, "addr", "add", std::string(kIslandAddress) + "/24", "dev", "island0"},
        {"-n", simulator_, "link", "set", "island0", "up"},
        {"-n", simulator_, "link", "set", "island1", "up"},
        {"link", "add", "q27l" + id, "netns", tools_, "type", "veth", "peer", "name", "q27r" + id, "netns", simulator_},
        {"-n", tools_, "addr", "add", std::string(kToolsAddress) + "/24", "dev", "q27l" + id},
        {"-n", simulator_, "addr", "add", std::string(kSimulatorAddress) + "/24", "dev", "q27r" + id},
        {"-n", tools_, "link", "set", "q27l" + id, "up"},
        {"-n", simulator_, "link", "set", "q27r" + id, "up"},
        {"-n", tools_, "link", "set", "lo", "up"},
        {"-n", simulator_, "link", "set", "lo", "up"},
    };
    for (const std::vector<std::string>& step : steps) {
      std::vector<std::string> argv = {kIp};
      argv.insert(argv.end(), step.begin(), step.end());
      const qtest::ProcessResult r = qtest::runProcess(argv, "", 10);
      if (r.exitCode != 0) {
        problem_ = "ip " + step[0] + " " + step[1] + " " + step[2] + ": " + r.err;
        return;
      }
    }
  }
  ~TwoMachines() {
    // The veth pair goes with its namespaces.
    qtest::runProcess({kIp, "netns", "del", simulator_}, "", 10);
    qtest::runProcess({kIp, "netns", "del", tools_}, "", 10);
  }
  TwoMachines(const TwoMachines&) = delete;
  TwoMachines& operator=(const TwoMachines&) = delete;

  // Empty when both machines are up.
  const std::string& problem() const { return problem_; }

  // Takes the tools' end of the link down (an outage: nothing crosses) or up again.
  bool setLink(bool up) const {
    return qtest::runProcess({kIp, "-n", tools_, "link", "set", link_, up ? "up" : "down"}, "", 10).exitCode == 0;
  }

  std::vector<std::string> onTools(const std::vector<std::string>& argv) const { return in(tools_, argv); }
  std::vector<std::string> onSimulator(const std::vector<std::string>& argv) const { return in(simulator_, argv); }

 private:
  static std::vector<std::string> in(const std::string& ns, const std::vector<std::string>& argv) {
    std::vector<std::string> all = {kIp, "netns", "exec", ns};
    all.insert(all.end(), argv.begin(), argv.end());
    return all;
  }
  std::string tools_;
  std::string simulator_;
  std::string link_;
  std::string problem_;
};

// The naming service on the tools' machine, the simulator host on the other,
// with the rtc.conf lines given.
class Lab {
 public:
  explicit Lab(const TwoMachines& machines, const std::string& confLines)
      : machines_(machines),
        port_(qtest::freePort()),
        nameServer_(std::string(kToolsAddress) + ":" + std::to_string(port_)) {
    names_.reset(new qtest::BackgroundProcess(
        machines.onTools({"/usr/bin/omniNames", "-start", std::to_string(port_), "-datadir", namesDir_.path(),
                          "-ORBendPoint", "giop:tcp:" + nameServer_})));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
      const qtest::ProcessResult r = qtest::runProcess(
          machines.onTools({"/usr/bin/nameclt", "-ior", "corbaloc::" + nameServer_ + "/NameService", "list"}), "", 5);
      if (r.exitCode == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::string conf =
        qtest::writeFile(hostDir_.file("rtc.conf"), "corba.nameservers: " + nameServer_ +
                                                        "\nmanager.shutdown_on_nortcs: NO\nmanager.shutdown_auto: NO\n"
                                                        "logger.enable: NO\n" +
                                                        confLines);
    host_.reset(new qtest::BackgroundProcess(
        machines.onSimulator({"/usr/bin/unshare", "--uts", "/bin/sh", "-c",
                              std::string("hostname ") + kSimulatorHost + " && exec \"$0\" \"$@\"",
                              qtest::binDir() + "/quillon-host", "--realtime", "--scene",
                              qtest::sourceDir() + "/examples/arm.json", "--plugin",
                              qtest::binDir() + "/libv_repExtQuillon.so"}),
        {"RTC_MANAGER_CONFIG=" + conf}));
  }
  ~Lab() {
    host_->writeLine("quit");
    host_->closeStdin();
    host_->wait(20);
    names_->kill();
  }

  qtest::BackgroundProcess& host() { return *host_; }

  const std::string& nameServer() const { return nameServer_; }

  // A tool of build/bin on the tools' machine, with this naming service.
  qtest::ProcessResult tool(const std::string& name, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {qtest::binDir() + "/" + name, "-n", nameServer_};
    argv.insert(argv.end(), args.begin(), args.end());
    return qtest::runProcess(machines_.onTools(argv), "", 30);
  }
  qtest::ProcessResult quillon(const std::vector<std::string>& args) { return tool("quillon", args); }

  qtest::ProcessResult nameclt(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/nameclt", "-ior", "corbaloc::" + nameServer_ + "/NameService"};
    argv.insert(argv.end(), args.begin(), args.end());
    return qtest::runProcess(machines_.onTools(argv), "", 10);
  }

 private:
  const TwoMachines& machines_;
  qtest::TempDir namesDir_;
  qtest::TempDir hostDir_;
  int port_;
  std::string nameServer_;
  std::unique_ptr<qtest::BackgroundProcess> names_;
  std::unique_ptr<qtest::BackgroundProcess> host_;
};

class AcrossMachines : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!machines_.problem().empty())
      GTEST_SKIP() << "network namespaces cannot be made here (" << machines_.problem()
                   << "): the test needs root and iproute2";
  }
  TwoMachines machines_;
};

std::string localHostName() {
  struct utsname u;
  return uname(&u) == 0 ? u.nodename : "localhost";
}

// The published address that the host line names, "" when none was printed.
std::string publishedAddress(const std::string& out) {
  const std::string marker = " - ManagerRunner: components publish ";
  const std::string::size_type at = out.find(marker);
  if (at == std::string::npos) return "";
  const std::string::size_type begin = at + marker.size();
  return out.substr(begin, out.find('\n', begin) - begin);
}

// Left to itself the ORB publishes the first interface, which the tools'
// machine cannot reach: the host says so at start, and the client and the
// port tools, which find the simulator in the naming service, name the
// address and what chooses it instead of calling the simulator gone.
TEST_F(AcrossMachines, AnUnreachablePublishedAddressIsNamed) {
  Lab lab(machines_, "");
  ASSERT_TRUE(lab.host().waitForOutput("corba.endpoints is not set", 30)) << lab.host().out();
  const std::string published = publishedAddress(lab.host().out());
  ASSERT_EQ(published.compare(0, std::string(kIslandAddress).size() + 1, std::string(kIslandAddress) + ":"), 0)
      << lab.host().out();
  EXPECT_NE(lab.host().out().find(" - ManagerRunner: this machine has several "
                                  "network interfaces (island0 " +
                                  std::string(kIslandAddress) + ", "),
            std::string::npos)
      << lab.host().out();

  const std::string explained = "publishes " + published + ", which this machine cannot reach (";
  // DEDIRED is bound a moment after the line; the client's look-up may come
  // first.
  qtest::ProcessResult time;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  do {
    time = lab.quillon({"time"});
  } while (time.err.find(explained) == std::string::npos && std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(time.exitCode, 3) << time.err;
  EXPECT_NE(time.err.find(explained), std::string::npos) << time.err;
  EXPECT_NE(time.err.find("the simulator's corba.endpoints chooses that address"), std::string::npos) << time.err;

  const qtest::ProcessResult ports = lab.quillon({"ports", "DEDIRED0"});
  EXPECT_EQ(ports.exitCode, 1) << ports.err;
  EXPECT_NE(ports.err.find(explained), std::string::npos) << ports.err;
}

// With corba.endpoints naming the address of the link, that address is
// published and nothing is said about interfaces. The tools on the other
// machine find the simulator's components by their short names in the
// simulator's machine's context, and say where; a short name that two
// machines' contexts hold is refused with both paths.
TEST_F(AcrossMachines, ShortNamesFindTheSimulatorsMachineAtTheChosenEndpoint) {
  Lab lab(machines_, "corba.endpoints: " + std::string(kSimulatorAddress) + ":\n");
  ASSERT_TRUE(lab.host().waitForOutput(" - ManagerRunner: components publish ", 30)) << lab.host().out();
  // The interfaces line would follow at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(publishedAddress(lab.host().out())
                .compare(0, std::string(kSimulatorAddress).size() + 1, std::string(kSimulatorAddress) + ":"),
            0)
      << lab.host().out();
  EXPECT_EQ(lab.host().out().find("several network interfaces"), std::string::npos) << lab.host().out();

  const std::string context = std::string(kSimulatorHost) + ".host_cxt";
  const qtest::ProcessResult spawn = lab.quillon({"--wait", "20", "spawn", "robot", "Arm"});
  ASSERT_EQ(spawn.exitCode, 0) << spawn.err;
  EXPECT_NE(spawn.err.find("DEDIRED0 is not in " + localHostName() + ".host_cxt; using " + context + "/DEDIRED0.rtc\n"),
            std::string::npos)
      << spawn.err;

  const std::string robotNote =
      "RobotRTC0 is not in " + localHostName() + ".host_cxt; using " + context + "/RobotRTC0.rtc";
  const qtest::ProcessResult ports = lab.quillon({"ports", "RobotRTC0"});
  EXPECT_EQ(ports.exitCode, 0) << ports.err;
  EXPECT_EQ(ports.err, "quillon: " + robotNote + "\n");
  EXPECT_EQ(ports.out.find(context + "/RobotRTC0.rtc\n"), 0u) << ports.out;

  const qtest::ProcessResult watch = lab.tool("quillon-watch", {"--seconds", "0.5", "RobotRTC0:currentPosition"});
  EXPECT_NE(watch.err.find("quillon-watch: " + robotNote + "\n"), std::string::npos) << watch.err;

  qtest::TempDir controllerDir;
  const std::string conf = qtest::writeFile(
      controllerDir.file("rtc.conf"),
      "corba.nameservers: " + lab.nameServer() + "\ncorba.endpoints: " + kToolsAddress + ":\nlogger.enable: NO\n");
  const qtest::ProcessResult controller = qtest::runProcess(
      machines_.onTools({qtest::binDir() + "/arm_controller", "--robot", "RobotRTC0", "--seconds", "1", "-f", conf}),
      "", 60);
  EXPECT_EQ(controller.exitCode, 0) << controller.out << controller.err;
  EXPECT_NE(controller.out.find("ArmController0: " + robotNote + "\n"), std::string::npos) << controller.out;
  EXPECT_NE(controller.out.find("ArmController0: connected to " + context + "/RobotRTC0.rtc\n"), std::string::npos)
      << controller.out;

  // A second machine's context that holds a DEDIRED0 too.
  const qtest::ProcessResult ior = lab.nameclt({"resolve", context + "/DEDIRED0.rtc"});
  ASSERT_EQ(ior.exitCode, 0) << ior.err;
  ASSERT_EQ(lab.nameclt({"bind_new_context", "twin.host_cxt"}).exitCode, 0);
  std::string reference = ior.out.substr(0, ior.out.find_last_not_of("\r\n") + 1);
  ASSERT_EQ(lab.nameclt({"bind", "twin.host_cxt/DEDIRED0.rtc", reference}).exitCode, 0);
  const qtest::ProcessResult several = lab.quillon({"time"});
  EXPECT_EQ(several.exitCode, 3) << several.err;
  EXPECT_NE(several.err.find("DEDIRED0 is not in " + localHostName() +
                             ".host_cxt, and several machines' contexts hold one: "),
            std::string::npos)
      << several.err;
  EXPECT_NE(several.err.find(context + "/DEDIRED0.rtc"), std::string::npos) << several.err;
  EXPECT_NE(several.err.find("twin.host_cxt/DEDIRED0.rtc"), std::string::npos) << several.err;
  const qtest::ProcessResult given = lab.quillon({"--path", "twin.host_cxt/DEDIRED0.rtc", "time"});
  EXPECT_EQ(given.exitCode, 0) << given.err;
}

// An outage longer than a call time-out ends the connections whose pushes
// fail; the example controller says so once and connects again when the link
// is back.
TEST_F(AcrossMachines, TheControllerConnectsAgainAfterAnOutage) {
  Lab lab(machines_, "corba.endpoints: " + std::string(kSimulatorAddress) + ":\n");
  ASSERT_EQ(lab.quillon({"--wait", "20", "spawn", "robot", "Arm"}).exitCode, 0);
  qtest::TempDir controllerDir;
  const std::string conf = qtest::writeFile(
      controllerDir.file("rtc.conf"),
      "corba.nameservers: " + lab.nameServer() + "\ncorba.endpoints: " + kToolsAddress + ":\nlogger.enable: NO\n");
  qtest::BackgroundProcess controller(
      machines_.onTools({qtest::binDir() + "/arm_controller", "--robot", "RobotRTC0", "--seconds", "60", "-f", conf}));
  ASSERT_TRUE(controller.waitForOutput("ArmController0: connected to ", 30)) << controller.out() << controller.err();
  ASSERT_EQ(lab.quillon({"start"}).exitCode, 0);
  lab.host().writeLine("wait 60");
  std::this_thread::sleep_for(std::chrono::seconds(1));

  ASSERT_TRUE(machines_.setLink(false));
  std::this_thread::sleep_for(std::chrono::seconds(8));
  ASSERT_TRUE(machines_.setLink(true));
  const std::string position =
      std::string(kSimulatorHost) + ".host_cxt/RobotRTC0.rtc:currentPosition to " + "ArmController0:currentPosition";
  EXPECT_TRUE(controller.waitForOutput("ArmController0: connected " + position + " again\n", 30))
      << controller.out() << lab.host().out();
  EXPECT_EQ(
      qtest::countOf(controller.out(), "ArmController0: the connection " + position + " is lost; connecting again\n"),
      1)
      << controller.out();
  const qtest::ProcessResult ports = lab.quillon({"ports", "RobotRTC0"});
  EXPECT_NE(ports.out.find("to ArmController0:currentPosition"), std::string::npos) << ports.out;
  controller.kill();
}

}  // namespace

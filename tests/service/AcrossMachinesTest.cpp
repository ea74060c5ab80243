// The simulator and its tools on two machines: network namespaces that the
// test makes and removes, joined by a link of their own addresses. The
// simulator's machine has a second interface that the tools' machine cannot
// reach, made first so that an ORB left to choose publishes it.
#include <gtest/gtest.h>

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

class TwoMachines {
 public:
  TwoMachines() {
    const std::string id = std::to_string(getpid() % 100000);
    tools_ = "q27t" + id;
    simulator_ = "q27s" + id;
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
    host_.reset(new qtest::BackgroundProcess(machines.onSimulator({qtest::binDir() + "/quillon-host", "--plugin",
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

  qtest::ProcessResult quillon(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {qtest::binDir() + "/quillon", "-n", nameServer_};
    argv.insert(argv.end(), args.begin(), args.end());
    return qtest::runProcess(machines_.onTools(argv), "", 30);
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
// published, nothing is said about interfaces, and the tools' machine runs
// the simulator.
TEST_F(AcrossMachines, TheChosenEndpointIsPublishedAndReached) {
  Lab lab(machines_, "corba.endpoints: " + std::string(kSimulatorAddress) + ":\n");
  ASSERT_TRUE(lab.host().waitForOutput(" - ManagerRunner: components publish ", 30)) << lab.host().out();
  // The interfaces line would follow at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(publishedAddress(lab.host().out())
                .compare(0, std::string(kSimulatorAddress).size() + 1, std::string(kSimulatorAddress) + ":"),
            0)
      << lab.host().out();
  EXPECT_EQ(lab.host().out().find("several network interfaces"), std::string::npos) << lab.host().out();

  qtest::ProcessResult time;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  do {
    time = lab.quillon({"time"});
  } while (time.exitCode == 3 && std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(time.exitCode, 0) << time.err;
  const qtest::ProcessResult ports = lab.quillon({"ports", "DEDIRED0"});
  EXPECT_EQ(ports.exitCode, 0) << ports.err;
  EXPECT_NE(ports.out.find("simulatorPort"), std::string::npos) << ports.out;
}

}  // namespace

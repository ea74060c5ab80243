// quillon-view against the example scene, seen from outside the browser: the
// connections it makes on the simulator's ports, its following of components
// that come and go, its answers over HTTP, and its time-outs when the
// simulator stops answering.
#include <rtm/RTC.h>

#include <rtm/NVUtil.h>
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/ArmSimulation.h"
#include "tools/PortSubscription.h"
#include "tools/view/ViewOptions.h"

namespace {

using nlohmann::json;

std::string localHostname() {
  char name[256] = {0};
  gethostname(name, sizeof(name) - 1);
  return name;
}

CORBA::ORB_ptr testOrb() {
  static CORBA::ORB_var orb = [] {
    int argc = 1;
    const char* argv[] = {"tools_view_test", nullptr};
    return CORBA::ORB_init(argc, const_cast<char**>(argv));
  }();
  return orb.in();
}

// A running quillon-view, its page's port read from its first line.
class Viewer {
 public:
  Viewer(ttest::ArmSimulation& sim, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {qtest::binDir() + "/quillon-view", "-n", sim.nameServer(), "--port", "0"};
    argv.insert(argv.end(), args.begin(), args.end());
    process_.reset(new qtest::BackgroundProcess(argv, {"RTC_MANAGER_CONFIG=" + sim.conf()}));
    if (process_->waitForOutput("/\n", 30)) {
      std::smatch m;
      const std::string out = process_->out();
      if (std::regex_search(out, m, std::regex("serving http://127\\.0\\.0\\.1:(\\d+)/\n")))
        port_ = std::stoi(m[1].str());
    }
  }
  ~Viewer() { process_->kill(); }

  int port() const { return port_; }
  qtest::BackgroundProcess& process() { return *process_; }
  std::unique_ptr<httplib::Client> client() const {
    std::unique_ptr<httplib::Client> c(new httplib::Client("127.0.0.1", port_));
    c->set_read_timeout(20, 0);
    return c;
  }
  json status() const {
    auto result = client()->Get("/api/status");
    return result && result->status == 200 ? json::parse(result->body) : json::object();
  }
  std::string state() const {
    const json s = status();
    return s.contains("simulation") && s["simulation"].is_object() ? s["simulation"].value("state", "") : "";
  }
  // Waits until the status satisfies the check.
  template <class Check>
  bool awaitStatus(Check check, double seconds = 30) {
    for (int i = 0; i < seconds * 10; ++i) {
      const json s = status();
      if (!s.empty() && check(s)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // SIGTERM, then its exit code.
  int stop() {
    ::kill(process_->pid(), SIGTERM);
    return process_->wait(30);
  }

 private:
  std::unique_ptr<qtest::BackgroundProcess> process_;
  int port_ = -1;
};

class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(sim_.spawnSensors(why)) << why;
    ASSERT_EQ(0, sim_.quillon({"start"}).exitCode);
  }
  ttest::ArmSimulation sim_;
};

TEST_F(ViewTest, SubscribesToEveryOutputPortWithALatestOnlyPeriodicConnection) {
  Viewer viewer(sim_, {"--rate", "25"});
  ASSERT_GT(viewer.port(), 0) << viewer.process().out() << viewer.process().err();
  ASSERT_TRUE(viewer.awaitStatus([](const json& s) { return s["streams"] == 8; }))
      << viewer.status().dump() << viewer.process().out() << viewer.process().err();

  // What the simulator's camera port holds of the viewer's connection.
  quillon::Naming naming(testOrb(), sim_.nameServer());
  RTC::RTObject_var camera = naming.resolveComponent(localHostname() + ".host_cxt/CameraRTC0.rtc");
  bool found = false;
  for (const quillon::Port& port : quillon::componentPorts(camera.in())) {
    if (port.info.name != "image") continue;
    RTC::ConnectorProfileList_var connectors = port.ref->get_connector_profiles();
    ASSERT_EQ(1u, connectors->length());
    EXPECT_STREQ("quillon-view", connectors[0].name);
    coil::Properties props = NVUtil::toProperties(connectors[0].properties);
    EXPECT_EQ("corba_cdr", props.getProperty("dataport.interface_type"));
    EXPECT_EQ("push", props.getProperty("dataport.dataflow_type"));
    EXPECT_EQ("periodic", props.getProperty("dataport.subscription_type"));
    EXPECT_EQ("new", props.getProperty("dataport.publisher.push_policy"));
    EXPECT_EQ("25", props.getProperty("dataport.publisher.push_rate"));
    EXPECT_EQ("1", props.getProperty("dataport.buffer.length"));
    EXPECT_EQ("overwrite", props.getProperty("dataport.buffer.write.full_policy"));
    EXPECT_EQ("IDL:RTC/CameraImage:1.0", props.getProperty("dataport.data_type"));
    found = true;
  }
  EXPECT_TRUE(found);

  // The list the page gets: one stream per output port, of its kind.
  auto events = viewer.client();
  std::string text;
  events->Get("/events", [&](const char* data, size_t size) {
    text.append(data, size);
    return text.find("event: streams\n") == std::string::npos || text.find("\n\n", text.find("event: streams\n")) ==
                                                                     std::string::npos;
  });
  std::smatch m;
  ASSERT_TRUE(std::regex_search(text, m, std::regex("event: streams\ndata: ([^\n]*)\n"))) << text;
  const json list = json::parse(m[1].str());
  std::map<std::string, std::string> kinds;
  for (const json& s : list["streams"]) kinds[s["id"]] = s["kind"];
  EXPECT_EQ((std::map<std::string, std::string>{{"RobotRTC0.currentPosition", "series"},
                                                {"RobotRTC0.currentVelocity", "series"},
                                                {"RobotRTC0.currentForce", "series"},
                                                {"CameraRTC0.image", "image"},
                                                {"DepthRTC0.pointCloud", "cloud"},
                                                {"RangeRTC0.range", "scan"},
                                                {"AccelerometerRTC0.accel", "series"},
                                                {"GyroRTC0.gyro", "series"}}),
            kinds);

  EXPECT_EQ(0, viewer.stop()) << viewer.process().err();
  // Leaving, it took its connection with it.
  for (const quillon::Port& port : quillon::componentPorts(camera.in())) {
    if (port.info.name == "image") {
      EXPECT_EQ(0u, port.info.connections);
    }
  }
}

TEST_F(ViewTest, FollowsComponentsThatGoAndComeAndShowsOnlyThoseNamed) {
  Viewer all(sim_, {});
  Viewer named(sim_, {"CameraRTC0", "GyroRTC0"});
  ASSERT_TRUE(all.awaitStatus([](const json& s) { return s["streams"] == 8; })) << all.process().err();
  ASSERT_TRUE(named.awaitStatus([](const json& s) { return s["streams"] == 2; })) << named.process().err();

  const qtest::ProcessResult killed = sim_.quillon({"kill", "ArmCamera"});
  ASSERT_EQ(0, killed.exitCode) << killed.out << killed.err;
  EXPECT_TRUE(all.process().waitForOutput("quillon-view: unsubscribed from CameraRTC0.image\n", 30));
  EXPECT_TRUE(all.awaitStatus([](const json& s) { return s["streams"] == 7; }));
  EXPECT_TRUE(named.awaitStatus([](const json& s) { return s["streams"] == 1; }));

  // Spawned again it is bound anew, as CameraRTC0.
  ASSERT_EQ(0, sim_.quillon({"spawn", "camera", "ArmCamera"}).exitCode);
  EXPECT_TRUE(all.awaitStatus([](const json& s) { return s["streams"] == 8; })) << all.process().out();
  EXPECT_TRUE(named.awaitStatus([](const json& s) { return s["streams"] == 2; })) << named.process().out();
  EXPECT_EQ(2, qtest::countOf(all.process().out(), "quillon-view: subscribed to CameraRTC0.image "));
}

TEST_F(ViewTest, ControlsNeedTheirHeaderAndTheServerItsOwnName) {
  Viewer viewer(sim_, {});
  ASSERT_GT(viewer.port(), 0) << viewer.process().err();
  auto client = viewer.client();

  auto refused = client->Post("/api/pause", "", "text/plain");
  ASSERT_TRUE(refused);
  EXPECT_EQ(403, refused->status);
  const double t0 = sim_.simulationTime();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_GT(sim_.simulationTime(), t0) << "a refused pause leaves the simulation running";

  auto paused = client->Post("/api/pause", httplib::Headers{{"X-Quillon-Control", "1"}}, "", "text/plain");
  ASSERT_TRUE(paused);
  EXPECT_EQ(200, paused->status) << paused->body;
  EXPECT_EQ(json({{"ok", true}, {"message", "pause: RETVAL_OK"}}), json::parse(paused->body));
  const double t1 = sim_.simulationTime();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(t1, sim_.simulationTime());
  EXPECT_TRUE(viewer.awaitStatus([&](const json&) { return viewer.state() == "paused"; }));

  // A pause while paused is the service's failure, told as it is.
  auto again = client->Post("/api/pause", httplib::Headers{{"X-Quillon-Control", "1"}}, "", "text/plain");
  ASSERT_TRUE(again);
  EXPECT_EQ(502, again->status);
  EXPECT_EQ("pause: RETVAL_UNKNOWN_ERROR", json::parse(again->body)["message"]);

  auto foreign = client->Get("/", httplib::Headers{{"Host", "viewer.example:" + std::to_string(viewer.port())}});
  ASSERT_TRUE(foreign);
  EXPECT_EQ(403, foreign->status);
  auto page = client->Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(200, page->status);
  EXPECT_NE(std::string::npos, page->body.find("<script src=\"view.js\"></script>"));
  auto missing = client->Get("/nothing.js");
  ASSERT_TRUE(missing);
  EXPECT_EQ(404, missing->status);
}

TEST_F(ViewTest, ASimulatorThatStopsAnsweringTimesOutWithALineNamingIt) {
  Viewer viewer(sim_, {"--timeout", "1"});
  ASSERT_TRUE(viewer.awaitStatus([&](const json&) { return viewer.state() == "running"; }))
      << viewer.process().err();
  ::kill(sim_.host().pid(), SIGSTOP);
  const std::string peer = "the simulator service of " + localHostname() + ".host_cxt/DEDIRED0.rtc on " +
                           sim_.nameServer();
  const bool told = viewer.process().waitForError("quillon-view: " + peer + " did not answer within 1 s\n", 20);
  // The page's server answers meanwhile, and a control fails within the time-out.
  const auto before = std::chrono::steady_clock::now();
  auto paused = viewer.client()->Post("/api/pause", httplib::Headers{{"X-Quillon-Control", "1"}}, "", "text/plain");
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
  const json status = viewer.status();
  ::kill(sim_.host().pid(), SIGCONT);
  EXPECT_TRUE(told) << viewer.process().err();
  ASSERT_TRUE(paused);
  EXPECT_EQ(502, paused->status);
  EXPECT_NE(std::string::npos, json::parse(paused->body)["message"].get<std::string>().find(peer))
      << paused->body;
  // One timed-out call for the pause, perhaps one of the poll before it.
  EXPECT_LT(took, 10.0);
  ASSERT_TRUE(status.contains("simulation") && status["simulation"].is_object()) << status.dump();
  EXPECT_EQ(false, status["simulation"]["reachable"]) << status.dump();
  EXPECT_TRUE(viewer.process().waitForOutput("quillon-view: linked to " + peer + "\n", 30));
}

TEST(ViewProgram, RefusesABadCommandLineAndABusyPort) {
  // One line and where the help is, never the help itself.
  const struct {
    std::vector<std::string> args;
    std::string said;
  } usage[] = {
      {{"--rate", "0"}, "quillon-view: --rate takes samples per second above 0 (at most 1000), not '0'\n"},
      {{"--bogus"}, "quillon-view: unknown option --bogus\n"},
      {{"CameraRTC0", "--port"}, "quillon-view: --port needs a value\n"},
  };
  for (const auto& u : usage) {
    std::vector<std::string> argv = {qtest::binDir() + "/quillon-view"};
    argv.insert(argv.end(), u.args.begin(), u.args.end());
    const qtest::ProcessResult bad = qtest::runProcess(argv, "", 20);
    EXPECT_EQ(2, bad.exitCode);
    EXPECT_EQ(u.said + "Try 'quillon-view --help' for more.\n", bad.err);
    EXPECT_EQ("", bad.out);
  }
  const qtest::ProcessResult help = qtest::runProcess({qtest::binDir() + "/quillon-view", "--help"}, "", 20);
  EXPECT_EQ(0, help.exitCode);
  EXPECT_EQ(quillon::viewUsage(), help.out);

  qtest::TempDir dir;
  qtest::NameServer names;
  const std::string conf = qtest::writeRtcConf(dir, names.address());
  qtest::BackgroundProcess first({qtest::binDir() + "/quillon-view", "-n", names.address(), "--port", "0"},
                                 {"RTC_MANAGER_CONFIG=" + conf});
  ASSERT_TRUE(first.waitForOutput("/\n", 30)) << first.err();
  std::smatch m;
  const std::string out = first.out();
  ASSERT_TRUE(std::regex_search(out, m, std::regex("127\\.0\\.0\\.1:(\\d+)/")));
  const qtest::ProcessResult busy = qtest::runProcess(
      {qtest::binDir() + "/quillon-view", "-n", names.address(), "--port", m[1].str()}, "", 30,
      {"RTC_MANAGER_CONFIG=" + conf});
  EXPECT_EQ(1, busy.exitCode);
  EXPECT_NE(std::string::npos, busy.err.find("quillon-view: cannot serve on 127.0.0.1:" + m[1].str())) << busy.err;
  ::kill(first.pid(), SIGTERM);
  EXPECT_EQ(0, first.wait(30)) << first.err();
}

}  // namespace

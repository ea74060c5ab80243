// quillon-view against the example scene, seen from outside the browser: the
// connections it makes on the simulator's ports, its following of components
// that come and go, its answers over HTTP, and its time-outs when the
// simulator stops answering.
#include <rtm/RTC.h>

#include <rtm/NVUtil.h>
#include <httplib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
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

// The name is the first part of component paths such as <name>.host_cxt/CameraRTC0.rtc. The buffer
// is zeroed and its last byte held back, so that a name cut short still ends.
std::string localHostname() {
  char name[256] = {0};
  gethostname(name, sizeof(name) - 1);
  return name;
}

// The ORB is made at the first call and shared by the tests of this process. The static variable
// keeps ownership: callers get a borrowed pointer and must not release it.
CORBA::ORB_ptr testOrb() {
  static CORBA::ORB_var orb = [] {
    // ORB_init takes argc by reference and argv as char**, hence the variable and the cast.
    int argc = 1;
    const char* argv[] = {"tools_view_test", nullptr};
    return CORBA::ORB_init(argc, const_cast<char**>(argv));
  }();
  return orb.in();
}

// A running quillon-view, its page's port read from its first line.
class Viewer {
 public:
  // Port 0 lets the system pick a free port, so several viewers can run side by side. The test's
  // own arguments come after the fixed ones. If no serving line arrives within 30 s, port_ stays
  // -1, which is why tests check that port() is above 0.
  Viewer(ttest::ArmSimulation& sim, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {qtest::binDir() + "/quillon-view", "-n", sim.nameServer(), "--port", "0"};
    argv.insert(argv.end(), args.begin(), args.end());
    process_.reset(new qtest::BackgroundProcess(argv, {"RTC_MANAGER_CONFIG=" + sim.conf()}));
    if (process_->waitForOutput("/\n", 30)) {
      std::smatch m;
      const std::string out = process_->out();
      if (std::regex_search(out, m, std::regex("serving http://([0-9.]+):(\\d+)/\n"))) {
        address_ = m[1].str();
        port_ = std::stoi(m[2].str());
      }
    }
  }
  // This also runs when an ASSERT leaves a test early, so that the viewer does not outlive it.
  ~Viewer() { process_->kill(); }

  int port() const { return port_; }
  const std::string& address() const { return address_; }
  qtest::BackgroundProcess& process() { return *process_; }
  std::unique_ptr<httplib::Client> client() const {
    std::unique_ptr<httplib::Client> c(new httplib::Client(address_, port_));
    // The limit is longer than the 10 s that a test below allows for a control to fail, so a slow
    // answer is measured there and not cut off by the client.
    c->set_read_timeout(20, 0);
    return c;
  }
  // A failed request and an answer other than 200 both give an empty object, so callers need not
  // tell them apart.
  json status() const {
    auto result = client()->Get("/api/status");
    return result && result->status == 200 ? json::parse(result->body) : json::object();
  }
  // Gives "" while there is no status or its simulation is not an object, which equals none of the
  // states the tests wait for.
  std::string state() const {
    const json s = status();
    return s.contains("simulation") && s["simulation"].is_object() ? s["simulation"].value("state", "") : "";
  }
  // Waits until the status satisfies the check.
  template <class Check>
  bool awaitStatus(Check check, double seconds = 30) {
    // There is a pause of 100 ms between tries, so 30 s means 300 tries. The time taken by the
    // requests comes on top, and the wait can last longer than seconds.
    for (int i = 0; i < seconds * 10; ++i) {
      const json s = status();
      // The test for empty must come first: the checks read s["streams"] from a const object, and
      // nlohmann's operator[] requires the key to exist there.
      if (!s.empty() && check(s)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // SIGTERM, then its exit code.
  int stop() {
    ::kill(process_->pid(), SIGTERM);
    // Gives the viewer 30 s to take down its connections and end. The tests expect 0 after a
    // SIGTERM.
    return process_->wait(30);
  }

 private:
  std::unique_ptr<qtest::BackgroundProcess> process_;
  std::string address_ = "127.0.0.1";
  int port_ = -1;
};

// A raw connection to the viewer, for requests no HTTP client would send.
class RawClient {
 public:
  RawClient(const std::string& address, int port) {
    // SOCK_CLOEXEC keeps the socket out of processes the test starts later. A copy held by one of
    // them would keep the connection open after this client closed it.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    // A send to a server that no longer reads fails after 1 s instead of blocking. The loop that
    // floods the viewer with headers needs this to end.
    timeval t{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
  }
  ~RawClient() { ::close(fd_); }
  bool connected() const { return connected_; }
  // Whether the server closed the connection (seen by answer()).
  bool closed() const { return closed_; }
  // Whether all of text went out.
  bool send(const std::string& text) {
    // MSG_NOSIGNAL makes a write to a closed connection return an error, where SIGPIPE would end
    // the test program. A send that takes only part of the text counts as failed too.
    return ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
  }
  // What the server wrote until it closed, or until seconds passed.
  std::string answer(double seconds) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      // Each wait lasts at most 100 ms so that the deadline is looked at again. A wait without
      // data just goes round once more.
      if (::poll(&p, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      // 0 is an orderly close and a negative result an error such as a reset. Both mean that the
      // server has let this client go.
      if (n <= 0) {
        closed_ = true;
        break;
      }
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
};

// A sanitizer keeps memory of its own for each thread and allocation: the
// viewer's memory is bounded in the plain build only.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kMeasuresMemory = false;
#else
constexpr bool kMeasuresMemory = true;
#endif

// Reads the VmRSS line of /proc/<pid>/status, whose value is in kB. stol skips the blanks before
// the number and stops at the unit, so "VmRSS:   5120 kB" gives 5120. Without such a line, or
// without the process, the result is -1.
long residentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, 6, "VmRSS:") == 0) return std::stol(line.substr(6));
  return -1;
}

// Each test gets a simulation of its own, with the sensors spawned and the simulation started.
class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    // A failed ASSERT in SetUp keeps the test body from running, so the tests can count on the
    // sensors and on a started simulation.
    ASSERT_TRUE(sim_.spawnSensors(why)) << why;
    ASSERT_EQ(0, sim_.quillon({"start"}).exitCode);
  }
  // As a member of the fixture it outlives the variables of the test body, so the viewers are
  // ended before the simulation they are connected to.
  ttest::ArmSimulation sim_;
};

TEST_F(ViewTest, SubscribesToEveryOutputPortWithALatestOnlyPeriodicConnection) {
  Viewer viewer(sim_, {"--rate", "25"});
  ASSERT_GT(viewer.port(), 0) << viewer.process().out() << viewer.process().err();
  // Eight streams are the robot's three ports and one each from the camera, depth, range,
  // accelerometer and gyro components. Waiting for all of them makes sure the connections exist
  // before they are inspected.
  ASSERT_TRUE(viewer.awaitStatus([](const json& s) { return s["streams"] == 8; }))
      << viewer.status().dump() << viewer.process().out() << viewer.process().err();

  // What the simulator's camera port holds of the viewer's connection.
  quillon::Naming naming(testOrb(), sim_.nameServer());
  RTC::RTObject_var camera = naming.resolveComponent(localHostname() + ".host_cxt/CameraRTC0.rtc");
  bool found = false;
  for (const quillon::Port& port : quillon::componentPorts(camera.in())) {
    if (port.info.name != "image") continue;
    RTC::ConnectorProfileList_var connectors = port.ref->get_connector_profiles();
    // The viewer's connection must be the only one, or connectors[0] below could belong to another
    // reader.
    ASSERT_EQ(1u, connectors->length());
    EXPECT_STREQ("quillon-view", connectors[0].name);
    // The profile holds its properties as a list of names and values. As Properties they can be
    // read by their dotted keys.
    coil::Properties props = NVUtil::toProperties(connectors[0].properties);
    EXPECT_EQ("corba_cdr", props.getProperty("dataport.interface_type"));
    EXPECT_EQ("push", props.getProperty("dataport.dataflow_type"));
    EXPECT_EQ("periodic", props.getProperty("dataport.subscription_type"));
    // This policy works together with the buffer of length 1 that is overwritten when full: a new
    // sample takes the place of one not yet sent, so a slow reader gets the latest one and no
    // backlog builds up.
    EXPECT_EQ("new", props.getProperty("dataport.publisher.push_policy"));
    // The rate comes from --rate 25 on the command line above.
    EXPECT_EQ("25", props.getProperty("dataport.publisher.push_rate"));
    EXPECT_EQ("1", props.getProperty("dataport.buffer.length"));
    EXPECT_EQ("overwrite", props.getProperty("dataport.buffer.write.full_policy"));
    EXPECT_EQ("IDL:RTC/CameraImage:1.0", props.getProperty("dataport.data_type"));
    found = true;
  }
  // Without this the test would pass if the camera had no port called image, since the loop would
  // then check nothing.
  EXPECT_TRUE(found);

  // The list the page gets: one stream per output port, of its kind.
  auto events = viewer.client();
  std::string text;
  // The event stream does not end by itself, so the receiver ends it by returning false. Data
  // comes in pieces of any size, so the whole text is searched each time, until the streams event
  // and the blank line that closes it are both there. The result of Get is not checked, because a
  // request ended this way counts as cancelled.
  events->Get("/events", [&](const char* data, size_t size) {
    text.append(data, size);
    return text.find("event: streams\n") == std::string::npos || text.find("\n\n", text.find("event: streams\n")) ==
                                                                     std::string::npos;
  });
  std::smatch m;
  ASSERT_TRUE(std::regex_search(text, m, std::regex("event: streams\ndata: ([^\n]*)\n"))) << text;
  const json list = json::parse(m[1].str());
  // A sorted map makes the comparison independent of the order in which the viewer lists its
  // streams.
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

  // The viewer must have exited before the port is looked at again, since it is on its way out
  // that it disconnects.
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
  // The second viewer is limited to two components, so the loss of the camera must take it from 2
  // streams to 1 while the first goes from 8 to 7.
  Viewer named(sim_, {"CameraRTC0", "GyroRTC0"});
  ASSERT_TRUE(all.awaitStatus([](const json& s) { return s["streams"] == 8; })) << all.process().err();
  ASSERT_TRUE(named.awaitStatus([](const json& s) { return s["streams"] == 2; })) << named.process().err();

  const qtest::ProcessResult killed = sim_.quillon({"kill", "ArmCamera"});
  ASSERT_EQ(0, killed.exitCode) << killed.out << killed.err;
  // The printed line is awaited first, then the counts, since the viewer notices the loss on its
  // own and some time after the kill.
  EXPECT_TRUE(all.process().waitForOutput("quillon-view: unsubscribed from CameraRTC0.image\n", 30));
  EXPECT_TRUE(all.awaitStatus([](const json& s) { return s["streams"] == 7; }));
  EXPECT_TRUE(named.awaitStatus([](const json& s) { return s["streams"] == 1; }));

  // Spawned again it is bound anew, as CameraRTC0.
  ASSERT_EQ(0, sim_.quillon({"spawn", "camera", "ArmCamera"}).exitCode);
  EXPECT_TRUE(all.awaitStatus([](const json& s) { return s["streams"] == 8; })) << all.process().out();
  EXPECT_TRUE(named.awaitStatus([](const json& s) { return s["streams"] == 2; })) << named.process().out();
  // Once at the start and once after the respawn. A third line would mean that it subscribed twice
  // to the same component.
  EXPECT_EQ(2, qtest::countOf(all.process().out(), "quillon-view: subscribed to CameraRTC0.image "));
}

TEST_F(ViewTest, ControlsNeedTheirHeaderAndTheServerItsOwnName) {
  Viewer viewer(sim_, {});
  ASSERT_GT(viewer.port(), 0) << viewer.process().err();
  auto client = viewer.client();

  // This request lacks only the X-Quillon-Control header. The same request with the header
  // succeeds below.
  auto refused = client->Post("/api/pause", "", "text/plain");
  // httplib's result is empty when no answer came at all, so this has to hold before the status is
  // read.
  ASSERT_TRUE(refused);
  EXPECT_EQ(403, refused->status);
  const double t0 = sim_.simulationTime();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The status code alone would not show that nothing was done, so the simulation's own clock must
  // have moved on after 300 ms.
  EXPECT_GT(sim_.simulationTime(), t0) << "a refused pause leaves the simulation running";

  auto paused = client->Post("/api/pause", httplib::Headers{{"X-Quillon-Control", "1"}}, "", "text/plain");
  ASSERT_TRUE(paused);
  EXPECT_EQ(200, paused->status) << paused->body;
  // The state in the answer is still "running" although the pause was accepted. The viewer reports
  // "paused" only later, which is awaited below.
  EXPECT_EQ(json({{"ok", true}, {"message", "pause: RETVAL_OK"}, {"state", "running"}}), json::parse(paused->body));
  const double t1 = sim_.simulationTime();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // An exact comparison of doubles is right here: a paused simulation gives the same time again,
  // not one close to it.
  EXPECT_EQ(t1, sim_.simulationTime());
  // This wait is needed before the second pause, whose answer depends on the viewer already
  // knowing the paused state. The check ignores the status passed to it and asks for a fresh one
  // through state().
  EXPECT_TRUE(viewer.awaitStatus([&](const json&) { return viewer.state() == "paused"; }));

  // A command that changes nothing says what is already so (the service refuses it without a word why).
  auto again = client->Post("/api/pause", httplib::Headers{{"X-Quillon-Control", "1"}}, "", "text/plain");
  ASSERT_TRUE(again);
  EXPECT_EQ(200, again->status);
  EXPECT_EQ(json({{"ok", true}, {"message", "the simulation is already paused"}, {"state", "paused"}}),
            json::parse(again->body));
  // The stop goes past the viewer, which has to find out by itself before it can answer that the
  // simulation is already stopped.
  ASSERT_EQ(0, sim_.quillon({"stop"}).exitCode);
  EXPECT_TRUE(viewer.awaitStatus([&](const json&) { return viewer.state() == "stopped"; }));
  auto stopped = client->Post("/api/stop", httplib::Headers{{"X-Quillon-Control", "1"}}, "", "text/plain");
  ASSERT_TRUE(stopped);
  EXPECT_EQ(200, stopped->status);
  EXPECT_EQ("the simulation is already stopped", json::parse(stopped->body)["message"]);

  // The port is the right one and only the name is foreign, so the refusal is due to the name. It
  // holds for the plain page as well as for the controls.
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
  // The simulation must be seen running first, so that the time-out below hits a link that was
  // working.
  ASSERT_TRUE(viewer.awaitStatus([&](const json&) { return viewer.state() == "running"; }))
      << viewer.process().err();
  ::kill(sim_.host().pid(), SIGSTOP);
  // This is how the viewer names the simulator in its messages. The same text is looked for in its
  // error output, in the answer to the control and in the line about the link.
  const std::string peer = "the simulator service of " + localHostname() + ".host_cxt/DEDIRED0.rtc on " +
                           sim_.nameServer();
  // The result is kept and checked only after SIGCONT. An ASSERT that failed while the simulator
  // is stopped would leave it stopped when the fixture takes it down.
  const bool told = viewer.process().waitForError("quillon-view: " + peer + " did not answer within 1 s\n", 20);
  // The page's server answers meanwhile, and a control fails within the time-out.
  const auto before = std::chrono::steady_clock::now();
  auto paused = viewer.client()->Post("/api/pause", httplib::Headers{{"X-Quillon-Control", "1"}}, "", "text/plain");
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
  // Taken while the simulator is still stopped, because reachable would turn true again soon after
  // it continues.
  const json status = viewer.status();
  ::kill(sim_.host().pid(), SIGCONT);
  EXPECT_TRUE(told) << viewer.process().err();
  ASSERT_TRUE(paused);
  // The viewer itself works and the simulator behind it does not, which is what 502 says.
  EXPECT_EQ(502, paused->status);
  EXPECT_NE(std::string::npos, json::parse(paused->body)["message"].get<std::string>().find(peer))
      << paused->body;
  // One timed-out call for the pause, perhaps one of the poll before it.
  EXPECT_LT(took, 10.0);
  // Checked before the next line, which reads reachable from inside simulation.
  ASSERT_TRUE(status.contains("simulation") && status["simulation"].is_object()) << status.dump();
  EXPECT_EQ(false, status["simulation"]["reachable"]) << status.dump();
  EXPECT_TRUE(viewer.process().waitForOutput("quillon-view: linked to " + peer + "\n", 30));
}

// Components whose calls time out (their process stopped, as a lossy link
// looks) are not taken for gone: nothing is unsubscribed or subscribed anew.
TEST_F(ViewTest, ComponentsThatTimeOutStaySubscribed) {
  Viewer viewer(sim_, {"--timeout", "1"});
  ASSERT_TRUE(viewer.awaitStatus([](const json& s) { return s["streams"] == 8; })) << viewer.process().err();
  ::kill(sim_.host().pid(), SIGSTOP);
  // Kept in a variable like the time-out above, so that the simulator is continued whatever the
  // outcome.
  const bool told = viewer.process().waitForError(" did not answer within 1 s\n", 20);
  // With a time-out of 1 s, three more seconds let further calls fail, so the test covers repeated
  // time-outs and not just the first.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  ::kill(sim_.host().pid(), SIGCONT);
  EXPECT_TRUE(told) << viewer.process().err();
  EXPECT_TRUE(viewer.awaitStatus([](const json& s) { return s["streams"] == 8; }));
  // Leaves time for a late reaction to the time-outs to show up in the output before it is
  // counted.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  // The counts cover the output since the viewer started, so a drop followed by a quick new
  // subscription would be seen too, though the number of streams would be 8 again.
  EXPECT_EQ(0, qtest::countOf(viewer.process().out(), "quillon-view: unsubscribed from ")) << viewer.process().out();
  EXPECT_EQ(1, qtest::countOf(viewer.process().out(), "quillon-view: subscribed to CameraRTC0.image "))
      << viewer.process().out();
}

TEST_F(ViewTest, SubscribesAgainToAComponentWhoseConnectionsWereDropped) {
  Viewer viewer(sim_, {});
  ASSERT_TRUE(viewer.awaitStatus([](const json& s) { return s["streams"] == 8; })) << viewer.process().err();
  // The writer's side ends them, as it does with a reader that did not answer in time.
  quillon::Naming naming(testOrb(), sim_.nameServer());
  RTC::RTObject_var camera = naming.resolveComponent(localHostname() + ".host_cxt/CameraRTC0.rtc");
  // Asks the component anew at each call. The 99 for a camera without an image port is neither 0
  // nor 1, so none of the comparisons below can pass by mistake.
  const auto connections = [&]() -> std::size_t {
    for (const quillon::Port& port : quillon::componentPorts(camera.in()))
      if (port.info.name == "image") return port.info.connections;
    return 99;
  };
  ASSERT_EQ(1u, connections());
  for (const quillon::Port& port : quillon::componentPorts(camera.in())) {
    RTC::ConnectorProfileList_var connectors = port.ref->get_connector_profiles();
    // The list of profiles is a copy fetched beforehand, so the indexes stay right while the
    // connections are taken away one by one.
    for (CORBA::ULong i = 0; i < connectors->length(); ++i) port.ref->disconnect(connectors[i].connector_id);
  }
  EXPECT_EQ(0u, connections());
  EXPECT_TRUE(viewer.process().waitForOutput(
      "quillon-view: the connections of " + localHostname() + ".host_cxt/CameraRTC0.rtc were dropped; subscribing again\n",
      20))
      << viewer.process().out();
  bool again = false;
  // Up to 100 tries with 100 ms between them, about 10 s, since the line is awaited before the
  // port is looked at and the new connection may follow a little later.
  for (int i = 0; i < 100 && !again; ++i) {
    again = connections() == 1;
    if (!again) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(again);
  EXPECT_EQ(2, qtest::countOf(viewer.process().out(), "quillon-view: subscribed to CameraRTC0.image "));
  // The gyro kept its connections and must not be subscribed again: only the component that lost
  // them is.
  EXPECT_EQ(1, qtest::countOf(viewer.process().out(), "quillon-view: subscribed to GyroRTC0.gyro "));
  EXPECT_TRUE(viewer.awaitStatus([](const json& s) { return s["streams"] == 8; }));
}

TEST_F(ViewTest, BoundsWhatOneRequestHoldsAndWhatSlowClientsTake) {
  Viewer viewer(sim_, {});
  ASSERT_GT(viewer.port(), 0) << viewer.process().err();
  ASSERT_TRUE(viewer.awaitStatus([](const json& s) { return s["streams"] == 8; }));
  // Measured once all eight streams are there, so that the growth checked at the end leaves out
  // what the viewer needs to start up.
  const long before = residentKiB(viewer.process().pid());
  // The blank line that ends the headers is missing, so the server has to go on waiting for more
  // of them.
  const std::string head = "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\n";

  // Headers without end, many short ones and one long one: the viewer stops reading them.
  const std::string many(64, 'a');
  // The first form is 134 bytes and adds one complete header at each send. The second has no line
  // end, so each send of about 1 MiB only makes the same header longer.
  for (const std::string& line : {"X-" + many + ": " + many + "\r\n", "X-Long: " + std::string(1 << 20, 'b')}) {
    RawClient flood(viewer.address(), viewer.port());
    ASSERT_TRUE(flood.connected());
    ASSERT_TRUE(flood.send(head));
    // Counts the pieces sent whole. The loop gives up at 64 MiB, or earlier when a send fails
    // because the viewer closed the connection or took nothing for 1 s.
    std::size_t sent = 0;
    while (sent < (64u << 20) && flood.send(line)) sent += line.size();
    // Data waiting in the system's socket buffers counts as sent though the viewer never read it,
    // so the bound is well above what it may hold itself.
    EXPECT_LT(sent, 8u << 20) << "it kept reading headers";
    // An empty answer is accepted as well: when a connection is closed with unread data, the reset
    // can discard an answer already on its way.
    const std::string answer = flood.answer(5);
    EXPECT_TRUE(answer.empty() || answer.compare(0, 12, "HTTP/1.1 431") == 0 || answer.compare(0, 12, "HTTP/1.1 413") == 0)
        << answer.substr(0, 100);
  }
  // A body where none belongs.
  RawClient body(viewer.address(), viewer.port());
  // The header announces 100000000 bytes but only 4096 follow. An answer within 5 s therefore
  // shows that the viewer judged by the announced length and did not wait for the rest.
  ASSERT_TRUE(body.send("POST /api/pause HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Quillon-Control: 1\r\n"
                        "Content-Length: 100000000\r\n\r\n" + std::string(4096, 'c')));
  EXPECT_EQ(0u, body.answer(5).find("HTTP/1.1 413")) ;
  // The request carried the control header, so only the refusal of its body kept it from pausing
  // the simulation.
  EXPECT_EQ("running", viewer.state());

  // A hundred clients that send their requests a byte at a time take nothing from the others.
  std::vector<std::unique_ptr<RawClient>> slow;
  // Each client sends the first letter of GET and leaves its request unfinished, so a hundred
  // requests are open at once.
  for (int i = 0; i < 100; ++i) {
    slow.emplace_back(new RawClient(viewer.address(), viewer.port()));
    slow.back()->send("G");
  }
  // In each round an ordinary request must be answered within 1 s while the slow clients wait.
  // They then send one more byte every 500 ms, which keeps them from being idle.
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(8, viewer.status()["streams"]);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
    for (auto& c : slow) c->send("E");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  // Those that stop sending are let go.
  std::this_thread::sleep_for(std::chrono::seconds(7));
  std::size_t closed = 0;
  for (auto& c : slow) {
    // closed() is set only by reading, so each client has to try once. Anything the server wrote
    // before closing is read first, then the close itself.
    c->answer(0.05);
    closed += c->closed() ? 1 : 0;
  }
  EXPECT_EQ(100u, closed);
  const long after = residentKiB(viewer.process().pid());
  if (kMeasuresMemory) {
    // The growth may be at most 16 MiB, far below the 100000000 bytes that one request announced.
    EXPECT_LT(after - before, 16 * 1024) << before << " -> " << after << " KiB";
  }
  std::cout << "viewer RSS " << before << " -> " << after << " KiB; " << closed << " of 100 idle clients closed\n";
  EXPECT_EQ(0, viewer.stop()) << viewer.process().err();
}

TEST_F(ViewTest, KeepsTheHostCheckOnAnyLoopbackAddress) {
  // 127.0.0.2 is loopback too: no line about serving beyond this machine, and
  // a request by a foreign name is refused, controls included.
  Viewer viewer(sim_, {"--bind", "127.0.0.2"});
  ASSERT_EQ("127.0.0.2", viewer.address()) << viewer.process().out() << viewer.process().err();
  ASSERT_TRUE(viewer.awaitStatus([&](const json&) { return viewer.state() == "running"; }));
  auto client = viewer.client();
  // The control header is sent along, so that the 403 can come only from the foreign name.
  const httplib::Headers control{{"X-Quillon-Control", "1"}};
  // The name is tried without a port and with the right one, since both are forms a Host header
  // can take.
  for (const std::string& name : {std::string("viewer.example"), "viewer.example:" + std::to_string(viewer.port())}) {
    httplib::Headers headers = control;
    // httplib fills in a Host header of its own only where the request has none, so this one goes
    // out as given.
    headers.emplace("Host", name);
    auto refused = client->Post("/api/pause", headers, "", "text/plain");
    ASSERT_TRUE(refused);
    EXPECT_EQ(403, refused->status) << name;
  }
  EXPECT_EQ(200, client->Get("/")->status);
  EXPECT_EQ("running", viewer.state());
  EXPECT_EQ(std::string::npos, viewer.process().out().find("beyond this machine"));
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
    // A bad command line exits with 2, while a port that cannot be had exits with 1 below, so a
    // script can tell them apart.
    EXPECT_EQ(2, bad.exitCode);
    // Compared in full, so that any further output would fail the test. Errors go to the error
    // output and leave the standard output empty.
    EXPECT_EQ(u.said + "Try 'quillon-view --help' for more.\n", bad.err);
    EXPECT_EQ("", bad.out);
  }
  const qtest::ProcessResult help = qtest::runProcess({qtest::binDir() + "/quillon-view", "--help"}, "", 20);
  EXPECT_EQ(0, help.exitCode);
  // Help that was asked for is a success and goes to the standard output.
  EXPECT_EQ(quillon::viewUsage(), help.out);

  qtest::TempDir dir;
  // A naming service alone is enough: the viewer starts serving without a simulator to follow.
  qtest::NameServer names;
  const std::string conf = qtest::writeRtcConf(dir, names.address());
  qtest::BackgroundProcess first({qtest::binDir() + "/quillon-view", "-n", names.address(), "--port", "0"},
                                 {"RTC_MANAGER_CONFIG=" + conf});
  ASSERT_TRUE(first.waitForOutput("/\n", 30)) << first.err();
  std::smatch m;
  const std::string out = first.out();
  // The port the system picked for the first viewer is read from its output, and the second viewer
  // is then told to use that same port.
  ASSERT_TRUE(std::regex_search(out, m, std::regex("127\\.0\\.0\\.1:(\\d+)/")));
  const qtest::ProcessResult busy = qtest::runProcess(
      {qtest::binDir() + "/quillon-view", "-n", names.address(), "--port", m[1].str()}, "", 30,
      {"RTC_MANAGER_CONFIG=" + conf});
  EXPECT_EQ(1, busy.exitCode);
  EXPECT_NE(std::string::npos, busy.err.find("quillon-view: cannot serve on 127.0.0.1:" + m[1].str())) << busy.err;
  ::kill(first.pid(), SIGTERM);
  // The first viewer must have been running until here to keep its port busy. It still ends with 0
  // on SIGTERM.
  EXPECT_EQ(0, first.wait(30)) << first.err();
}

}  // namespace

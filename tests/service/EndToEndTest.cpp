// The service over real CORBA: the headless host runs the plug-in, whose
// DEDIRED is found through omniNames on loopback, and the quillon client (or
// this test as a client) calls it.
#include <gtest/gtest.h>
#include <omniORB4/CORBA.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <rtm/RTC.h>

#include <rtm/CorbaNaming.h>

#include "tests/service/ServiceChecks.h"
#include "tests/support/TestSupport.h"
#include "tools/ClientCommands.h"
#include "tools/SimulatorLink.h"

namespace {

std::string localHostname() {
  char name[256] = {0};
  gethostname(name, sizeof(name) - 1);
  return name;
}

std::string armScene() { return qtest::sourceDir() + "/examples/arm.json"; }

// omniNames, an rtc.conf naming it (with extraConf), and quillon-host with
// the plug-in, passing host messages every few milliseconds while it waits
// for commands.
class SimulatorHost {
 public:
  explicit SimulatorHost(const std::string& extraConf = "")
      : conf_(qtest::writeRtcConf(dir_, names_.address(), extraConf)) {
    host_.reset(new qtest::BackgroundProcess(
        {qtest::binDir() + "/quillon-host", "--plugin", qtest::binDir() + "/libv_repExtQuillon.so"},
        {"RTC_MANAGER_CONFIG=" + conf_}));
  }
  ~SimulatorHost() {
    host_->writeLine("quit");
    host_->closeStdin();
    host_->wait(20);
  }

  // Runs the client with this naming service.
  qtest::ProcessResult quillon(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {qtest::binDir() + "/quillon", "-n", names_.address()};
    argv.insert(argv.end(), args.begin(), args.end());
    return qtest::runProcess(argv, "", 30);
  }

  qtest::BackgroundProcess& host() { return *host_; }
  const std::string& nameServer() const { return address_; }
  std::string dediredPath() const { return localHostname() + ".host_cxt/DEDIRED0.rtc"; }

 private:
  qtest::TempDir dir_;
  qtest::NameServer names_;
  std::string address_ = names_.address();
  std::string conf_;
  std::unique_ptr<qtest::BackgroundProcess> host_;
};

// A client ORB in the test process, with the service linked through DEDIRED's port.
class ServiceClient {
 public:
  explicit ServiceClient(SimulatorHost& host)
      : host_(host), orb_(quillon::initClientOrb("service_e2e_test")) {
    // The manager binds DEDIRED shortly after the plug-in starts; a loaded
    // machine may take its time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (CORBA::is_nil(simulator_.in()) && std::chrono::steady_clock::now() < deadline) {
      try {
        simulator_ = quillon::linkSimulator(orb_, host.nameServer(), host.dediredPath());
      } catch (const quillon::LinkError&) {
        usleep(50000);
      }
    }
  }
  ~ServiceClient() {
    simulator_ = qlv::Simulator::_nil();
    orb_->destroy();
  }
  qlv::Simulator_ptr simulator() { return simulator_.in(); }
  CORBA::ORB_ptr orb() { return orb_.in(); }
  // DEDIRED itself, looked up on the naming service; nil when it is not there.
  RTC::RTObject_ptr dedired() {
    RTC::CorbaNaming naming(orb_, host_.nameServer().c_str());
    CORBA::Object_var object = naming.resolve(host_.dediredPath().c_str());
    return RTC::RTObject::_narrow(object.in());
  }

 private:
  SimulatorHost& host_;
  CORBA::ORB_var orb_;
  qlv::Simulator_var simulator_;
};

// examples/arm_controller in a process of its own, bound on the simulator's
// naming service: a component outside the simulator, at 20 Hz.
class OutsideComponent {
 public:
  explicit OutsideComponent(const SimulatorHost& sim)
      : conf_(qtest::writeRtcConf(dir_, sim.nameServer())),
        process_({qtest::binDir() + "/arm_controller", "-o", "exec_cxt.periodic.rate:20"},
                 {"RTC_MANAGER_CONFIG=" + conf_}) {}
  // Whether it is bound, waiting for it a while.
  bool ready() { return process_.waitForOutput("registered as " + path(), 30); }
  std::string path() const { return localHostname() + ".host_cxt/ArmController0.rtc"; }
  qtest::BackgroundProcess& process() { return process_; }

 private:
  qtest::TempDir dir_;
  std::string conf_;
  qtest::BackgroundProcess process_;
};

// Passes the command to the host and waits until the host has done it: it
// lists the scene (on standard error) after it. Needs a scene with PoseMarker.
bool hostDoes(SimulatorHost& sim, const std::string& command) {
  const int before = qtest::countOf(sim.host().err(), "PoseMarker");
  sim.host().writeLine(command);
  sim.host().writeLine("objects");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (qtest::countOf(sim.host().err(), "PoseMarker") <= before) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    usleep(20000);
  }
  return true;
}

// Whether path is bound on the naming service.
bool bound(ServiceClient& client, const std::string& nameServer, const std::string& path) {
  RTC::CorbaNaming naming(client.orb(), nameServer.c_str());
  try {
    CORBA::Object_var object = naming.resolve(path.c_str());
    return !CORBA::is_nil(object.in());
  } catch (const CosNaming::NamingContext::NotFound&) {
    return false;
  }
}

// Whether path is unbound within the time (an exited component's name goes
// when its manager deletes it).
bool unboundWithin(ServiceClient& client, const std::string& nameServer, const std::string& path, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (bound(client, nameServer, path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    usleep(50000);
  }
  return true;
}

// Waits until the client reaches DEDIRED (the plug-in starts its manager
// asynchronously), with the client's own patience.
void waitForService(SimulatorHost& host) {
  qtest::ProcessResult r = host.quillon({"--wait", "20", "timestep"});
  ASSERT_EQ(r.exitCode, 0) << r.err << host.host().out() << host.host().err();
  EXPECT_EQ(r.out, "Simulation time step: 0.05 s\n");
}

TEST(ServiceEndToEnd, ClientDrivesTheSimulation) {
  SimulatorHost sim;
  ASSERT_NO_FATAL_FAILURE(waitForService(sim));

  qtest::ProcessResult r = sim.quillon({"load", armScene()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Scene loaded: " + armScene() + "\n");
  ASSERT_TRUE(sim.host().waitForOutput(" - Task::Loading Project: " + armScene() + "\n -- ret = 1\n", 20));

  // A spawn names the instance it made and where it is bound.
  const std::string context = localHostname() + ".host_cxt/";
  r = sim.quillon({"spawn", "camera", "ArmCamera"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "CameraRTC spawned for ArmCamera: CameraRTC0 (" + context + "CameraRTC0.rtc).\n");
  EXPECT_TRUE(sim.host().waitForOutput(" - Task::SpawnCamera\n", 20));

  struct Spawn { const char* kind; const char* object; const char* done; const char* task; };
  const Spawn spawns[] = {
      {"robot", "Arm", "RobotRTC spawned for Arm: RobotRTC0", " - Task::SpawnRobot\n"},
      {"range", "Hokuyo", "RangeRTC spawned for Hokuyo: RangeRTC0", " - Task::Spawnrange\n"},
      {"accel", "Accelerometer", "AccelerometerRTC spawned for Accelerometer: AccelerometerRTC0", " - Task::Spawnaccel\n"},
      {"depth", "ArmDepth", "DepthRTC spawned for ArmDepth: DepthRTC0", " - Task::Spawndepth\n"},
  };
  for (const Spawn& s : spawns) {
    r = sim.quillon({"spawn", s.kind, s.object});
    EXPECT_EQ(r.exitCode, 0) << s.kind << ": " << r.err;
    const std::string instance = std::string(s.done).substr(std::string(s.done).rfind(' ') + 1);
    EXPECT_EQ(r.out, std::string(s.done) + " (" + context + instance + ".rtc).\n");
    EXPECT_TRUE(sim.host().waitForOutput(s.task, 20)) << s.kind;
  }

  r = sim.quillon({"spawn", "range", "NoSuchScanner"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("RETVAL_UNKNOWN_ERROR"), std::string::npos) << r.err;
  EXPECT_TRUE(sim.host().waitForOutput(
      " - Task::Spawnrange\n -- Spawning RTC (objectName = NoSuchScanner)\n"
      " --- Failed to get object handle.\n -- SimulatorSVC_impl::returnCheck: ... FAILED\n", 20));

  r = sim.quillon({"start"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Simulation started.\n");
  // The host runs its commands in order: once it lists the scene, the steps are made.
  sim.host().writeLine("step 10");
  sim.host().writeLine("objects");
  ASSERT_TRUE(sim.host().waitForError("PoseMarker", 20)) << sim.host().err();
  r = sim.quillon({"time"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Simulation time: 0.5 s\n");
  r = sim.quillon({"timestep"});
  EXPECT_EQ(r.out, "Simulation time step: 0.05 s\n");

  r = sim.quillon({"pause"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Simulation paused.\n");
  r = sim.quillon({"resume"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Simulation resumed.\n");
  r = sim.quillon({"stop"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Simulation stopped.\n");

  r = sim.quillon({"ls"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.rfind("KIND              OBJECT         INSTANCE           NAMING PATH", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("CameraRTC         ArmCamera      CameraRTC0         " + context + "CameraRTC0.rtc         "
                       "inactive  no\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(qtest::countOf(r.out, "\n"), 6) << r.out;

  // kill takes the object's name, the instance name or the naming path.
  r = sim.quillon({"kill", "ArmCamera"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Component ArmCamera killed.\n");
  r = sim.quillon({"kill", "ArmCamera"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.rfind("quillon: killing ArmCamera failed: the simulator holds no component of that name; it holds "
                        "Arm (RobotRTC0), ",
                        0),
            0u)
      << r.err;
  r = sim.quillon({"kill", "RangeRTC0"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Component RangeRTC0 (Hokuyo) killed.\n");
  r = sim.quillon({"kill", "/" + context + "DepthRTC0.rtc"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Component /" + context + "DepthRTC0.rtc (ArmDepth) killed.\n");
  r = sim.quillon({"spawn", "gyro", "Gyro"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  r = sim.quillon({"killall"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "All components killed.\n");
  r = sim.quillon({"synced"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "No component is synchronised.\n");

  ASSERT_TRUE(sim.host().waitForOutput(" - Task::KillAllRTC\n", 20));
  const std::string out = sim.host().out();
  EXPECT_EQ(qtest::countOf(out, " - Task::Starting Simulation\n"), 2) << out;
  EXPECT_EQ(qtest::countOf(out, " - Task::Pausing Simulation\n"), 1);
  EXPECT_EQ(qtest::countOf(out, " - Task::Stopping Simulation\n"), 1);
  EXPECT_EQ(qtest::countOf(out, " - Task::KillRTC\n"), 4);
  // ls and synced ask for the synchronised ones, and a kill of a name that is no spawned one
  EXPECT_EQ(qtest::countOf(out, " - Task::GETSYNCRTC\n"), 3);
  // The time queries post no task.
  EXPECT_EQ(qtest::countOf(out, "GETSIMTIME"), 0);
  EXPECT_EQ(qtest::countOf(out, "GETSIMSTEP"), 0);
}

// The six numbers of the client's pose line ("NAME: position (x, y, z) m,
// roll-pitch-yaw (r, p, y) rad"); empty when the line is none.
std::vector<double> poseNumbers(const std::string& line) {
  const std::string::size_type at = line.find(": position (");
  std::vector<double> v(6);
  if (at == std::string::npos ||
      std::sscanf(line.c_str() + at, ": position (%lf, %lf, %lf) m, roll-pitch-yaw (%lf, %lf, %lf) rad\n", &v[0],
                  &v[1], &v[2], &v[3], &v[4], &v[5]) != 6)
    return {};
  return v;
}

void expectNumbersNear(const std::vector<double>& actual, const std::vector<double>& expected, const std::string& what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-5) << what << " [" << i << "]";
}

const double halfPi = 1.5707963267948966;

TEST(ServiceEndToEnd, ClientReadsAndMovesObjectPoses) {
  SimulatorHost sim;
  ASSERT_NO_FATAL_FAILURE(waitForService(sim));
  ASSERT_EQ(sim.quillon({"load", armScene()}).exitCode, 0);

  // The camera at the arm's tip looks along the world's x, its picture up the world's z.
  const struct {
    const char* object;
    std::vector<double> pose;
  } known[] = {{"PoseMarker", {1, 2, 0.5, 0, 0, 1.5708}}, {"ArmCamera", {0, 0, 0.92, halfPi, 0, halfPi}}};
  for (const auto& k : known) {
    qtest::ProcessResult r = sim.quillon({"pose", k.object});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind(std::string(k.object) + ": position (", 0), 0u) << r.out;
    expectNumbersNear(poseNumbers(r.out), k.pose, r.out);
  }

  qtest::ProcessResult r = sim.quillon({"pose", "RedBox", "1.2", "-0.3", "0.5", "0.1", "-0.2", "0.3"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.rfind("RedBox moved, read back: position (", 0), 0u) << r.out;
  expectNumbersNear(poseNumbers(r.out), {1.2, -0.3, 0.5, 0.1, -0.2, 0.3}, r.out);
  // In degrees, both ways.
  r = sim.quillon({"pose", "--degrees", "RedBox", "1.2", "-0.3", "0.5", "0", "0", "90"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find(") deg.\n"), std::string::npos) << r.out;
  r = sim.quillon({"pose", "RedBox"});
  expectNumbersNear(poseNumbers(r.out), {1.2, -0.3, 0.5, 0, 0, halfPi}, r.out);
  r = sim.quillon({"pose", "RedBox", "1.2", "-0.3", "0.5", "0.1", "-0.2", "0.3"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  r = sim.quillon({"pose", "RedBox"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  expectNumbersNear(poseNumbers(r.out), {1.2, -0.3, 0.5, 0.1, -0.2, 0.3}, r.out);
  EXPECT_TRUE(sim.host().waitForOutput(" - Task::SETOBJECTPOSE: RedBox\n -- SimulatorSVC_impl::returnCheck: ... OK\n"
                                       " - Task::GETOBJECTPOSE: RedBox\n -- SimulatorSVC_impl::returnCheck: ... OK\n",
                                       20))
      << sim.host().out();

  const struct {
    std::vector<std::string> args;
    std::string err;
    std::string hostLines;
  } unknown[] = {
      {{"pose", "Nothing"},
       "quillon: reading the pose of Nothing failed: the simulator answered RETVAL_OBJECT_NOT_FOUND (its output says why)\n",
       " - Task::GETOBJECTPOSE: Nothing\n --- Failed to get object handle.\n"
       " -- SimulatorSVC_impl::returnCheck: ... FAILED\n"},
      {{"pose", "Nothing", "0", "0", "0", "0", "0", "0"},
       "quillon: moving Nothing failed: the simulator answered RETVAL_OBJECT_NOT_FOUND (its output says why)\n",
       " - Task::SETOBJECTPOSE: Nothing\n --- Failed to get object handle.\n"
       " -- SimulatorSVC_impl::returnCheck: ... FAILED\n"},
  };
  for (const auto& u : unknown) {
    r = sim.quillon(u.args);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, u.err);
    EXPECT_TRUE(sim.host().waitForOutput(u.hostLines, 20)) << sim.host().out();
  }
}

// Through the service itself: what is set is what is read, objects below
// others included, and a moved object takes what hangs below it along.
TEST(ServiceEndToEnd, PosesSetAreThePosesRead) {
  SimulatorHost sim;
  ServiceClient client(sim);
  qlv::Simulator_ptr simulator = client.simulator();
  ASSERT_FALSE(CORBA::is_nil(simulator)) << sim.host().err();
  ASSERT_EQ(simulator->loadProject(armScene().c_str()), qlv::RETVAL_OK);

  const struct {
    const char* object;
    RTC::Pose3D set;
    RTC::Pose3D read;
  } cases[] = {
      {"RedBox", servicetest::pose(-1, 0.5, 2, 0.4, -1.2, 2.8), servicetest::pose(-1, 0.5, 2, 0.4, -1.2, 2.8)},
      {"Arm_link2", servicetest::pose(0.3, 0.2, 1, -2.5, 0.7, -0.1), servicetest::pose(0.3, 0.2, 1, -2.5, 0.7, -0.1)},
      {"PoseMarker", servicetest::pose(1, 2, 0.5, 3, 0, 0), servicetest::pose(1, 2, 0.5, 3, 0, 0)},
      // Pitched straight up only yaw - roll is defined, and comes back in yaw.
      {"RedBox", servicetest::pose(1, 1, 1, 0.3, halfPi, 0.2), servicetest::pose(1, 1, 1, 0, halfPi, -0.1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.object);
    ASSERT_EQ(simulator->setObjectPose(c.object, c.set), qlv::RETVAL_OK);
    RTC::Pose3D pose = servicetest::filledPose(9.0);
    ASSERT_EQ(simulator->getObjectPose(c.object, pose), qlv::RETVAL_OK);
    servicetest::expectPoseNear(pose, c.read, 1e-5);
  }

  // The arm turned a quarter back about the world's z and moved: its camera
  // now stands above (1, 1) and looks along the world's -y.
  ASSERT_EQ(simulator->setObjectPose("Arm", servicetest::pose(1, 1, 0.05, 0, 0, -halfPi)), qlv::RETVAL_OK);
  RTC::Pose3D camera = servicetest::filledPose(9.0);
  ASSERT_EQ(simulator->getObjectPose("ArmCamera", camera), qlv::RETVAL_OK);
  servicetest::expectPoseNear(camera, servicetest::pose(1, 1, 0.92, halfPi, 0, 0), 1e-5);

  RTC::Pose3D untouched = servicetest::filledPose(9.0);
  EXPECT_EQ(simulator->getObjectPose("Nothing", untouched), qlv::RETVAL_OBJECT_NOT_FOUND);
  servicetest::expectZeroPose(untouched);
}

TEST(ServiceEndToEnd, SynchronisesAnOutsideComponentOnceAndNoneThePlugInRuns) {
  SimulatorHost sim;
  ASSERT_NO_FATAL_FAILURE(waitForService(sim));
  OutsideComponent outside(sim);
  ASSERT_TRUE(outside.ready()) << outside.process().out() << outside.process().err();
  const std::string target = sim.nameServer() + "/" + outside.path();
  qtest::ProcessResult r = sim.quillon({"sync", target});
  EXPECT_EQ(r.exitCode, 0) << r.err << sim.host().out();
  EXPECT_EQ(r.out, "Synchronised: " + target + "\n");
  EXPECT_TRUE(sim.host().waitForOutput(
      " - Task::SYNCRTC\n -- syncRTC to " + target + "\n --- NameServer : " + sim.nameServer() +
          "\n --- RTC        : " + outside.path() +
          "\n --- EC[0]'s rate = 20\n --- Creating SynchExtTriggerEC\n"
          " --- Add Component to ExecutionContext.\n --- Starting ExecutionContext.\n"
          " - Registering RTC(" + target + ") in RTCHolder\n",
      20)) << sim.host().out();

  r = sim.quillon({"synced"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, target + "\n");
  EXPECT_TRUE(sim.host().waitForOutput(" - Task::GETSYNCRTC\n - Task: " + target + "\n", 20));

  // The same component under a second name; a component spawned here; the
  // service's own component.
  ServiceClient client(sim);
  RTC::CorbaNaming naming(client.orb(), sim.nameServer().c_str());
  CORBA::Object_var controller = naming.resolve(outside.path().c_str());
  naming.rebindByString("alias.rtc", controller.in());
  r = sim.quillon({"load", armScene()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = sim.quillon({"spawn", "camera", "ArmCamera"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const struct {
    std::string text;
    std::string line;
  } refused[] = {
      {target, " --- RTCHolder already holds " + target + ". Not synchronised again.\n"},
      {sim.nameServer() + "/alias.rtc", " --- RTC is already synchronised as " + target + ". Not synchronised again.\n"},
      {sim.nameServer() + "/" + localHostname() + ".host_cxt/CameraRTC0.rtc",
       " --- RTC is the one spawned for ArmCamera. Not synchronised.\n"},
      {sim.nameServer() + "/" + sim.dediredPath(),
       " --- RTC is this simulator's own service component. Not synchronised.\n"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.text);
    r = sim.quillon({"sync", c.text});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("RETVAL_UNKNOWN_ERROR"), std::string::npos) << r.err;
    EXPECT_TRUE(sim.host().waitForOutput(" -- syncRTC to " + c.text + "\n", 20)) << sim.host().out();
    EXPECT_TRUE(sim.host().waitForOutput(c.line + " -- SimulatorSVC_impl::returnCheck: ... FAILED\n", 20))
        << sim.host().out();
  }

  const std::string missing = sim.nameServer() + "/nowhere.host_cxt/Nobody0.rtc";
  r = sim.quillon({"sync", missing});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("RETVAL_UNKNOWN_ERROR"), std::string::npos);
  EXPECT_TRUE(sim.host().waitForOutput(" --- Name resolve failed\n", 20));

  // A naming service that is not there, or that takes the call and never
  // answers (within the plug-in's call time-out), fails the request, not the host.
  qtest::SilentNameServer silentServer;
  ASSERT_NE(silentServer.port(), 0);
  const struct {
    std::string nameServer;
    std::string line;
  } unanswered[] = {
      {"127.0.0.1:" + std::to_string(qtest::freePort()), " --- syncRTC failed: name server not reachable\n"},
      {silentServer.address(),
       " --- syncRTC failed: name server " + silentServer.address() + " does not answer (CORBA::TIMEOUT)\n"},
  };
  for (const auto& u : unanswered) {
    r = sim.quillon({"sync", u.nameServer + "/a.host_cxt/B0.rtc"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("RETVAL_UNKNOWN_ERROR"), std::string::npos) << r.err;
    EXPECT_TRUE(sim.host().waitForOutput(u.line, 20)) << sim.host().out();
  }

  // A run starts and stops every entry: the service stays, and so does the
  // one synchronisation.
  ASSERT_TRUE(hostDoes(sim, "step 10")) << sim.host().err();
  r = sim.quillon({"stop"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  r = sim.quillon({"time"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  r = sim.quillon({"synced"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, target + "\n");
  EXPECT_EQ(qtest::countOf(sim.host().out(), " - Registering RTC("), 2) << sim.host().out();

  // The instance name reaches the same entry: sync completes it to the text
  // held, list shows both kinds, kill takes it.
  r = sim.quillon({"sync", "ArmController0"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  const std::string held = " --- RTCHolder already holds " + target + ". Not synchronised again.\n";
  for (int i = 0; i < 200 && qtest::countOf(sim.host().out(), held) < 2; ++i) usleep(50000);
  EXPECT_EQ(qtest::countOf(sim.host().out(), held), 2) << sim.host().out();
  r = sim.quillon({"list"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("CameraRTC      ArmCamera  CameraRTC0      " + localHostname() + ".host_cxt/CameraRTC0.rtc"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("ArmController  -          ArmController0  " + target + "  inactive  yes\n"), std::string::npos)
      << r.out;
  r = sim.quillon({"kill", "ArmController0"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Component ArmController0 (" + target + ") killed.\n");
  r = sim.quillon({"synced"});
  EXPECT_EQ(r.out, "No component is synchronised.\n");
}

// A spawn for an object that has its component already creates nothing:
// no second component is bound, and none is left once the first one goes.
TEST(ServiceEndToEnd, ASecondSpawnForAnObjectLeavesNothingBehind) {
  SimulatorHost sim;
  ASSERT_NO_FATAL_FAILURE(waitForService(sim));
  qtest::ProcessResult r = sim.quillon({"load", armScene()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = sim.quillon({"spawn", "camera", "ArmCamera"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const struct {
    const char* kind;
    const char* line;
  } again[] = {
      {"depth", " -- Spawning Depth RTC (objectName = ArmCamera)\n"},
      {"camera", " -- Spawning Camera RTC (objectName = ArmCamera)\n"},
      {"camera", " -- Spawning Camera RTC (objectName = ArmCamera)\n"},
  };
  for (const auto& c : again) {
    r = sim.quillon({"spawn", c.kind, "ArmCamera"});
    EXPECT_EQ(r.exitCode, 1) << c.kind << ": " << r.err;
    EXPECT_NE(r.err.find("RETVAL_UNKNOWN_ERROR"), std::string::npos) << r.err;
  }
  ASSERT_TRUE(sim.host().waitForOutput(
      std::string(again[2].line) + " --- RTCHolder already holds an RTC for ArmCamera. RTC not created.\n"
                                   " -- SimulatorSVC_impl::returnCheck: ... FAILED\n",
      20)) << sim.host().out();
  EXPECT_EQ(qtest::countOf(sim.host().out(), " --- RTCHolder already holds an RTC for ArmCamera."), 3);
  ServiceClient client(sim);
  EXPECT_TRUE(bound(client, sim.nameServer(), localHostname() + ".host_cxt/CameraRTC0.rtc"));
  for (const char* other : {"DepthRTC0", "CameraRTC1"})
    EXPECT_FALSE(bound(client, sim.nameServer(), localHostname() + ".host_cxt/" + other + ".rtc")) << other;

  r = sim.quillon({"killall"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(unboundWithin(client, sim.nameServer(), localHostname() + ".host_cxt/CameraRTC0.rtc", 20));
  r = sim.quillon({"spawn", "depth", "ArmCamera"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

// The tube ends the host has open, as its "tubes" command says after the
// commands before it; -1 when it does not answer.
int tubeEnds(SimulatorHost& sim) {
  const std::string::size_type from = sim.host().err().size();
  sim.host().writeLine("tubes");
  const std::string said = "quillon-host: tube ends open: ";
  for (int attempt = 0; attempt < 200; ++attempt) {
    const std::string err = sim.host().err();
    const std::string::size_type at = err.find(said, from);
    if (at != std::string::npos && err.find('\n', at) != std::string::npos)
      return std::atoi(err.c_str() + at + said.size());
    usleep(50000);
  }
  return -1;
}

// A range, accelerometer or gyro component opens a tube at its spawn, which
// its model fills at every step: killed, alone or by killall, while the
// simulation runs or not, it closes it again.
TEST(ServiceEndToEnd, KilledTubeFedComponentsCloseTheirTubes) {
  SimulatorHost sim;
  ASSERT_NO_FATAL_FAILURE(waitForService(sim));
  qtest::ProcessResult r = sim.quillon({"load", armScene()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const int models = tubeEnds(sim);
  EXPECT_EQ(models, 4);  // the scene's two accelerometers, gyro and range scanner
  const std::vector<std::vector<std::string>> spawns = {
      {"spawn", "range", "Hokuyo"}, {"spawn", "accel", "Accelerometer"}, {"spawn", "gyro", "Gyro"}};
  for (const std::vector<std::string>& spawn : spawns) {
    r = sim.quillon(spawn);
    ASSERT_EQ(r.exitCode, 0) << spawn[1] << ": " << r.err;
  }
  EXPECT_EQ(tubeEnds(sim), models + 3);
  r = sim.quillon({"kill", "Gyro"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(tubeEnds(sim), models + 2);

  r = sim.quillon({"start"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  sim.host().writeLine("step 5");
  r = sim.quillon({"kill", "Hokuyo"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(tubeEnds(sim), models + 1);
  r = sim.quillon(spawns[0]);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  r = sim.quillon(spawns[2]);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  sim.host().writeLine("step 5");
  EXPECT_EQ(tubeEnds(sim), models + 3);
  r = sim.quillon({"killall"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(tubeEnds(sim), models);
  EXPECT_EQ(qtest::countOf(sim.host().err(), "host API error"), 0) << sim.host().err();
}

// A synchronised component whose process is killed: dropped at the tick that
// finds it gone, and passed over by killall, which ends every other one.
TEST(ServiceEndToEnd, ASynchronisedComponentWhoseProcessIsGoneIsDropped) {
  SimulatorHost sim;
  ASSERT_NO_FATAL_FAILURE(waitForService(sim));
  qtest::ProcessResult r = sim.quillon({"load", armScene()});
  ASSERT_EQ(r.exitCode, 0) << r.err;

  std::string target;
  {
    OutsideComponent outside(sim);
    ASSERT_TRUE(outside.ready()) << outside.process().out() << outside.process().err();
    target = sim.nameServer() + "/" + outside.path();
    r = sim.quillon({"sync", target});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(hostDoes(sim, "step 10")) << sim.host().err();
    outside.process().kill();
  }
  const std::string dropped = " -- RTC(" + target + ") does not answer (tick: ";
  ASSERT_TRUE(hostDoes(sim, "step 10")) << sim.host().err();
  EXPECT_TRUE(sim.host().waitForOutput(dropped, 20)) << sim.host().out();
  ASSERT_TRUE(hostDoes(sim, "step 10")) << sim.host().err();
  EXPECT_EQ(qtest::countOf(sim.host().out(), " -- RTC(" + target + ") does not answer"), 1) << sim.host().out();
  r = sim.quillon({"synced"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "No component is synchronised.\n");
  r = sim.quillon({"stop"});
  EXPECT_EQ(r.exitCode, 0) << r.err;

  // Gone while the simulation is stopped: nothing ticks it, the killall finds it.
  {
    OutsideComponent outside(sim);
    ASSERT_TRUE(outside.ready()) << outside.process().out() << outside.process().err();
    r = sim.quillon({"sync", target});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    outside.process().kill();
  }
  for (const char* spawned : {"camera ArmCamera", "gyro Gyro"}) {
    const std::string text = spawned;
    r = sim.quillon({"spawn", text.substr(0, text.find(' ')), text.substr(text.find(' ') + 1)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  r = sim.quillon({"killall"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "All components killed.\n");
  EXPECT_TRUE(sim.host().waitForOutput("container::killall\n -- RTC(" + target + ") does not answer (exit: ", 20))
      << sim.host().out();
  EXPECT_TRUE(sim.host().waitForOutput("). Removed from RTCHolder.\ncleared.\n", 20)) << sim.host().out();
  r = sim.quillon({"synced"});
  EXPECT_EQ(r.out, "No component is synchronised.\n");
  ServiceClient client(sim);
  for (const char* spawned : {"CameraRTC0", "GyroRTC0"})
    EXPECT_TRUE(unboundWithin(client, sim.nameServer(), localHostname() + ".host_cxt/" + spawned + ".rtc", 20))
        << spawned;
}

// unsync lets a synchronised component go: out of the simulation's context,
// on in its own (active there, since it ran), not ended, and synchronised
// again as before.
TEST(ServiceEndToEnd, AnUnsynchronisedComponentGoesOnInItsOwnContext) {
  SimulatorHost sim;
  ASSERT_NO_FATAL_FAILURE(waitForService(sim));
  qtest::ProcessResult r = sim.quillon({"load", armScene()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  OutsideComponent outside(sim);
  ASSERT_TRUE(outside.ready()) << outside.process().out() << outside.process().err();
  const std::string target = sim.nameServer() + "/" + outside.path();
  r = sim.quillon({"unsync", target});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("releasing " + target + " failed: the simulator answered RETVAL_UNKNOWN_ERROR"),
            std::string::npos)
      << r.err;
  r = sim.quillon({"spawn", "camera", "ArmCamera"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = sim.quillon({"unsync", "ArmCamera"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_TRUE(sim.host().waitForOutput(
      " - Task::UNSYNCRTC\n -- RTC(ArmCamera) was spawned for a scene object, not synchronised. Not released.\n",
      20))
      << sim.host().out();

  r = sim.quillon({"sync", target});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_TRUE(hostDoes(sim, "step 10")) << sim.host().err();
  ASSERT_TRUE(outside.process().waitForOutput("ArmController0: activated at 20 Hz\n", 20)) << outside.process().out();
  r = sim.quillon({"unsync", target});
  EXPECT_EQ(r.exitCode, 0) << r.err << sim.host().out();
  EXPECT_EQ(r.out, "Released from the simulation: " + target + "\n");
  EXPECT_TRUE(sim.host().waitForOutput(" - Task::UNSYNCRTC\n - Releasing RTC(" + target +
                                           ") from the simulation\n -- Removed from the simulation's "
                                           "ExecutionContext.\n -- Activated in its own ExecutionContext (EC[0], "
                                           "20 Hz).\n",
                                       20))
      << sim.host().out();
  r = sim.quillon({"synced"});
  EXPECT_EQ(r.out, "No component is synchronised.\n");
  // Deactivated in the simulation's context, then active in its own, which
  // runs on wall-clock time while the host takes no step.
  EXPECT_TRUE(outside.process().waitForOutput("ArmController0: deactivated after ", 20)) << outside.process().out();
  EXPECT_TRUE(outside.process().waitForOutput("activated at 20 Hz\nArmController0: execution 10 ", 20))
      << outside.process().out();
  EXPECT_EQ(qtest::countOf(outside.process().out(), "activated at 20 Hz"), 2) << outside.process().out();

  // Synchronised again as a new entry: the simulation drives it again.
  r = sim.quillon({"sync", target});
  EXPECT_EQ(r.exitCode, 0) << r.err << sim.host().out();
  r = sim.quillon({"synced"});
  EXPECT_EQ(r.out, target + "\n");
  // The instance name reaches the entry as well.
  r = sim.quillon({"unsync", "ArmController0"});
  EXPECT_EQ(r.exitCode, 0) << r.err << sim.host().out();
  EXPECT_EQ(r.out, "Released from the simulation: " + target + "\n");
}

TEST(ServiceEndToEnd, DediredOffersTheServiceOnItsOnlyPort) {
  SimulatorHost sim;
  ServiceClient client(sim);
  ASSERT_FALSE(CORBA::is_nil(client.simulator())) << sim.host().err();
  RTC::RTObject_var dedired = client.dedired();
  ASSERT_FALSE(CORBA::is_nil(dedired.in()));

  RTC::ComponentProfile_var profile = dedired->get_component_profile();
  EXPECT_STREQ(profile->instance_name.in(), "DEDIRED0");
  EXPECT_STREQ(profile->type_name.in(), "DEDIRED");
  EXPECT_STREQ(profile->description.in(), "VREP Dynamic Simulator Interface RTC");
  EXPECT_STREQ(profile->version.in(), "1.0.0");
  EXPECT_STREQ(profile->category.in(), "Simulator");

  RTC::PortServiceList_var ports = dedired->get_ports();
  servicetest::expectOnlySimulatorPort(ports.in());

  // "debug" sits in the default set with "0"; changing it leaves the service as it was.
  SDOPackage::Configuration_var configuration = dedired->get_configuration();
  SDOPackage::ConfigurationSet_var defaults = configuration->get_configuration_set("default");
  const char* debug = nullptr;
  CORBA::ULong i = 0;
  while (i < defaults->configuration_data.length() &&
         std::string(defaults->configuration_data[i].name.in()) != "debug")
    ++i;
  ASSERT_LT(i, defaults->configuration_data.length());
  ASSERT_TRUE(defaults->configuration_data[i].value >>= debug);
  EXPECT_STREQ(debug, "0");
  defaults->configuration_data[i].value <<= "1";
  EXPECT_TRUE(configuration->set_configuration_set_values(defaults.in()));
  EXPECT_TRUE(configuration->activate_configuration_set("default"));
  SDOPackage::ConfigurationSet_var changed = configuration->get_configuration_set("default");
  ASSERT_TRUE(changed->configuration_data[i].value >>= debug);
  EXPECT_STREQ(debug, "1");
  CORBA::Float step = 0;
  EXPECT_EQ(client.simulator()->getSimulationTimeStep(step), qlv::RETVAL_OK);
  EXPECT_EQ(step, 0.05f);
  qlv::StringSeq_var paths;
  EXPECT_EQ(client.simulator()->getSynchronizingRTCs(paths.out()), qlv::RETVAL_OK);
  EXPECT_EQ(paths->length(), 0u);
}

TEST(ServiceEndToEnd, RefusesAnOperationOfAnotherName) {
  SimulatorHost sim;
  ServiceClient client(sim);
  ASSERT_FALSE(CORBA::is_nil(client.simulator())) << sim.host().err();
  EXPECT_TRUE(client.simulator()->_is_a("IDL:qlv/Simulator:1.0"));
  EXPECT_TRUE(client.simulator()->_is_a("IDL:omg.org/CORBA/Object:1.0"));

  CORBA::Request_var request = client.simulator()->_request("startSimulation");
  request->set_return_type(CORBA::_tc_ulong);
  request->invoke();
  CORBA::Exception* refused = request->env()->exception();
  ASSERT_NE(refused, nullptr);
  EXPECT_NE(CORBA::BAD_OPERATION::_downcast(refused), nullptr) << refused->_name();
  // The servant is untouched and still answers.
  CORBA::Float step = 0;
  EXPECT_EQ(client.simulator()->getSimulationTimeStep(step), qlv::RETVAL_OK);
  EXPECT_EQ(step, 0.05f);
  EXPECT_EQ(qtest::countOf(sim.host().out(), "returnCheck"), 0);
}

// Many threads of one client process call at once on separate ORB threads of
// the plug-in; every answer must be the one for its own request.
TEST(ServiceEndToEnd, ConcurrentClientsGetTheirOwnResults) {
  SimulatorHost sim;
  ServiceClient client(sim);
  qlv::Simulator_ptr simulator = client.simulator();
  ASSERT_FALSE(CORBA::is_nil(simulator)) << sim.host().err();
  const int threads = 8, rounds = 16;
  std::atomic<int> wrong{0}, failures{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < threads; ++t) {
    callers.emplace_back([&, t] {
      for (int i = 0; i < rounds; ++i) {
        const std::string tag = std::to_string(t) + "_" + std::to_string(i);
        qlv::RETURN_VALUE expected = qlv::RETVAL_OK, got = qlv::RETVAL_OK;
        try {
          switch ((t + i) % 5) {
            case 0:
              got = simulator->loadProject(armScene().c_str());
              break;
            case 1:
              expected = qlv::RETVAL_UNKNOWN_ERROR;
              got = simulator->loadProject(("/nonexistent/" + tag + ".json").c_str());
              break;
            case 2:
              expected = qlv::RETVAL_UNKNOWN_ERROR;
              got = simulator->killRobotRTC(("Nobody" + tag).c_str());
              break;
            case 3: {
              qlv::StringSeq_var paths;
              got = simulator->getSynchronizingRTCs(paths.out());
              if (paths->length() != 0) ++wrong;
              break;
            }
            default:
              expected = qlv::RETVAL_UNKNOWN_ERROR;
              got = simulator->spawnRangeRTC(("NoScanner" + tag).c_str(), "");
              break;
          }
        } catch (const CORBA::Exception&) {
          ++failures;
          continue;
        }
        if (got != expected) ++wrong;
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(wrong, 0);
  // Wait for the last line printed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (qtest::countOf(sim.host().out(), "returnCheck") < threads * rounds &&
         std::chrono::steady_clock::now() < deadline)
    usleep(20000);
  const std::string out = sim.host().out();
  EXPECT_EQ(qtest::countOf(out, " -- SimulatorSVC_impl::returnCheck:"), threads * rounds);
  // Each request ran once, as its own task.
  int kills = 0;
  for (int t = 0; t < threads; ++t) {
    for (int i = 0; i < rounds; ++i) {
      const std::string tag = std::to_string(t) + "_" + std::to_string(i);
      const int kind = (t + i) % 5;
      kills += kind == 2;
      EXPECT_EQ(qtest::countOf(out, "/nonexistent/" + tag + ".json\n"), kind == 1 ? 1 : 0) << tag;
      EXPECT_EQ(qtest::countOf(out, "(objectName = NoScanner" + tag + ")\n"), kind == 4 ? 1 : 0) << tag;
    }
  }
  EXPECT_EQ(qtest::countOf(out, " - Task::KillRTC\n"), kills);
}

TEST(ServiceEndToEnd, SaysSoWhenNoSimulatorIsReachable) {
  const std::string nowhere = "127.0.0.1:" + std::to_string(qtest::freePort());
  qtest::ProcessResult r = qtest::runProcess({qtest::binDir() + "/quillon", "-n", nowhere, "start"}, "", 30);
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "quillon: no simulator reachable: no naming service answers at " + nowhere + "\n");

  qtest::NameServer names;
  r = qtest::runProcess({qtest::binDir() + "/quillon", "-n", names.address(), "-p", "lab.host_cxt/DEDIRED0.rtc", "time"},
                        "", 30);
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.err, "quillon: no simulator reachable: no simulator is registered as "
                   "lab.host_cxt/DEDIRED0.rtc on the naming service at " + names.address() + "\n");

  // One that takes the calls and never answers: the client's call time-out,
  // by default and as given, also while it keeps looking.
  qtest::SilentNameServer silent;
  ASSERT_NE(silent.port(), 0);
  const struct {
    std::vector<std::string> options;
    const char* within;
  } bounds[] = {{{}, "5 s"}, {{"--timeout", "0.5", "--wait", "2"}, "0.5 s"}};
  for (const auto& b : bounds) {
    std::vector<std::string> argv = {qtest::binDir() + "/quillon", "-n", silent.address()};
    argv.insert(argv.end(), b.options.begin(), b.options.end());
    argv.push_back("start");
    r = qtest::runProcess(argv, "", 60);
    EXPECT_FALSE(r.timedOut) << b.within;
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.err, "quillon: no simulator reachable: the naming service at " + silent.address() +
                         " does not answer within " + b.within + "\n");
  }
}

// The simulator's process stops (a debugger, SIGSTOP) with its name still
// bound: its ORB takes the connection and never answers.
TEST(ServiceEndToEnd, AStoppedSimulatorIsNoSimulatorWithinTheTimeOut) {
  SimulatorHost sim;
  ASSERT_NO_FATAL_FAILURE(waitForService(sim));
  sim.host().freeze();
  qtest::ProcessResult r = sim.quillon({"--timeout", "3", "time"});
  sim.host().thaw();
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.err, "quillon: no simulator reachable: the simulator registered as " + sim.dediredPath() + " on " +
                       sim.nameServer() + " does not answer within 3 s\n");
  r = sim.quillon({"timestep"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Simulation time step: 0.05 s\n");
}

// The simulator died and left its name bound: still "no simulator", not a CORBA trace.
TEST(ServiceEndToEnd, AStaleRegistrationIsNoSimulator) {
  SimulatorHost sim;
  ASSERT_NO_FATAL_FAILURE(waitForService(sim));
  sim.host().kill();
  sim.host().wait(20);
  qtest::ProcessResult r = sim.quillon({"start"});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "quillon: no simulator reachable: the simulator registered as " + sim.dediredPath() +
                       " on " + sim.nameServer() + " does not answer\n");
}

TEST(ServiceEndToEnd, CommandLineHelpAndUsageErrors) {
  struct Case { std::vector<std::string> args; int exitCode; std::string out; std::string errStart; };
  const Case cases[] = {
      {{"--help"}, 0, quillon::clientUsage(), ""},
      {{"spawn", "camera", "-h"}, 0, quillon::clientUsage(), ""},
      {{"spawn", "lidar", "X"}, 2, "", "quillon: unknown component kind lidar"},
      // One line and where help is, not the whole help.
      {{}, 2, "", "quillon: no command given\nTry 'quillon --help' for more.\n"},
      {{"--wait"}, 2, "", "quillon: --wait needs a value\nTry 'quillon --help' for more.\n"},
      {{"pose", "RedBox", "1", "2"}, 2, "",
       "quillon: wrong number of arguments for pose (a name, then none or all six of X Y Z ROLL PITCH YAW)\n"
       "Try 'quillon --help' for more.\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {qtest::binDir() + "/quillon"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    qtest::ProcessResult r = qtest::runProcess(argv, "", 30);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(r.out, c.out);
    if (c.errStart.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.err.rfind(c.errStart, 0), 0u) << r.err;
    }
  }
}

// The host refuses or fails an operation: the client exits 1 naming the
// service's result, and the host's lines show the task and its outcome.
TEST(ServiceEndToEnd, RefusedOperationsFailWithTheResultNamed) {
  SimulatorHost sim;
  ASSERT_NO_FATAL_FAILURE(waitForService(sim));
  const std::string missing = "/nonexistent/" + std::to_string(qtest::freePort()) + ".json";
  struct Case { std::vector<std::string> args; int exitCode; std::string err; std::string hostLines; };
  const Case cases[] = {
      {{"pause"}, 1, "quillon: pause failed: the simulator answered RETVAL_UNKNOWN_ERROR (its output says why)\n",
       " - Task::Pausing Simulation\n -- SimulatorSVC_impl::returnCheck: ... FAILED\n"},
      {{"stop"}, 1, "quillon: stop failed: the simulator answered RETVAL_UNKNOWN_ERROR (its output says why)\n",
       " - Task::Stopping Simulation\n -- SimulatorSVC_impl::returnCheck: ... FAILED\n"},
      {{"load", missing}, 1,
       "quillon: loading " + missing + " failed: the simulator answered RETVAL_UNKNOWN_ERROR (its output says why)\n",
       " - Task::Loading Project: " + missing + "\n -- ret = -1\n --- simLoadScene: cannot read '" + missing +
           "': no such file\n -- SimulatorSVC_impl::returnCheck: ... FAILED\n"},
      {{"start"}, 0, "", " - Task::Starting Simulation\n -- SimulatorSVC_impl::returnCheck: ... OK\n"},
      {{"start"}, 1, "quillon: start failed: the simulator answered RETVAL_UNKNOWN_ERROR (its output says why)\n",
       " - Task::Starting Simulation\n -- SimulatorSVC_impl::returnCheck: ... FAILED\n"},
      {{"load", armScene()}, 1, "quillon: loading " + armScene() + " failed: the simulator answered RETVAL_UNKNOWN_ERROR (its output says why)\n",
       " - Task::Loading Project: " + armScene() + "\n -- ret = -1\n --- simLoadScene: cannot load a scene while a "
       "simulation runs\n -- SimulatorSVC_impl::returnCheck: ... FAILED\n"},
      {{"stop"}, 0, "", " - Task::Stopping Simulation\n -- SimulatorSVC_impl::returnCheck: ... OK\n"},
  };
  for (const Case& c : cases) {
    qtest::ProcessResult r = sim.quillon(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0] << ": " << r.err;
    EXPECT_EQ(r.err, c.err);
    // The returnCheck line is printed before the reply leaves the host.
    EXPECT_TRUE(sim.host().waitForOutput(c.hostLines, 20)) << sim.host().out();
  }
}

// The plug-in's calls wait a minute here: the held request must outlast the test.
const char* const patientPlugin = "corba.args: -ORBclientCallTimeOutPeriod 60000";

// Only a paused run resumes, whoever started or paused it; a resume of a
// stopped or running simulation changes nothing and says so.
TEST(ServiceEndToEnd, AResumeContinuesOnlyAPausedRun) {
  SimulatorHost sim;
  ASSERT_NO_FATAL_FAILURE(waitForService(sim));
  const std::string notPaused =
      "quillon: resume failed: the simulation is not paused, so nothing was resumed (start begins a new run)\n";
  qtest::ProcessResult r = sim.quillon({"resume"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, notPaused);
  EXPECT_TRUE(sim.host().waitForOutput(" - Task::Starting Simulation\n -- Not resumed: the simulation is stopped, not "
                                       "paused (start begins a new run).\n -- SimulatorSVC_impl::returnCheck: ... "
                                       "FAILED\n",
                                       20))
      << sim.host().out();
  // No run began: a scene still loads.
  r = sim.quillon({"load", armScene()});
  EXPECT_EQ(r.exitCode, 0) << r.err;

  // Started and paused by the host's own commands.
  sim.host().writeLine("step 2\npause");
  ASSERT_TRUE(sim.host().waitForError("quillon-host: simulation paused", 20)) << sim.host().err();
  r = sim.quillon({"resume"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Simulation resumed.\n");
  r = sim.quillon({"resume"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, notPaused);

  r = sim.quillon({"stop"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // A scene loads only once the run has ended.
  r = sim.quillon({"load", armScene()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  r = sim.quillon({"resume"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, notPaused);
  EXPECT_EQ(qtest::countOf(sim.host().out(), " -- Not resumed: "), 2) << sim.host().out();
}

// The argument may override what the spawn found (here the sensor's handle):
// the manager takes it, so the spawn succeeds, and the component says so when
// the simulation starts and its activation fails.
TEST(ServiceEndToEnd, ASpawnWithABadHandleFailsAtActivation) {
  SimulatorHost sim;
  ASSERT_NO_FATAL_FAILURE(waitForService(sim));
  qtest::ProcessResult r = sim.quillon({"load", armScene()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = sim.quillon({"spawn", "camera", "ArmCamera", "conf.__innerparam.objectHandle=999"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "CameraRTC spawned for ArmCamera: CameraRTC0 (" + localHostname() + ".host_cxt/CameraRTC0.rtc).\n");
  r = sim.quillon({"start"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The holder's activation is accepted; the component's own runs at the first step.
  EXPECT_TRUE(sim.host().waitForOutput(" - Starting RobotRTC(ArmCamera)\n", 20)) << sim.host().out();
  // The servant's line for the start's answer may come between the two.
  EXPECT_TRUE(sim.host().waitForOutput(" -- Succeeded.\n", 20)) << sim.host().out();
  const std::string started = sim.host().out();
  const std::string::size_type interval = started.find(" -- EC interval = 0.001\n");
  ASSERT_NE(interval, std::string::npos) << started;
  EXPECT_NE(started.find(" -- Succeeded.\n", interval), std::string::npos) << started;
  sim.host().writeLine("step 2");
  EXPECT_TRUE(sim.host().waitForOutput(" - Activating CameraRTC: ArmCamera\n -- Resolution Request Failed.\n", 20))
      << sim.host().out();
}

// The client runs in a folder of its own: a relative scene path is taken from
// there, and the host's reason for a failed load is in its output.
TEST(ServiceEndToEnd, ScenesAreNamedFromTheClientsFolderAndFailuresSayWhy) {
  SimulatorHost sim;
  ASSERT_NO_FATAL_FAILURE(waitForService(sim));
  qtest::TempDir folder;
  std::ifstream arm(armScene());
  qtest::writeFile(folder.file("arm.json"),
                   std::string(std::istreambuf_iterator<char>(arm), std::istreambuf_iterator<char>()));
  qtest::writeFile(folder.file("broken.json"), "{\"objects\": [\n  {\"name\": \"x\",,}\n]}\n");
  const struct {
    const char* scene;
    int exitCode;
    std::string hostLines;
  } cases[] = {
      {"arm.json", 0, " -- ret = 1\n -- SimulatorSVC_impl::returnCheck: ... OK\n"},
      {"missing.json", 1,
       " -- ret = -1\n --- simLoadScene: cannot read '" + folder.file("missing.json") + "': no such file\n"},
      {"broken.json", 1,
       " -- ret = -1\n --- simLoadScene: " + folder.file("broken.json") + ": invalid JSON: parse error at line 2, "
       "column 16: "},
      {".", 1, " -- ret = -1\n --- simLoadScene: cannot read '" + folder.path() + "/.': not a file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scene);
    const std::string absolute = folder.file(c.scene);
    qtest::ProcessResult r = qtest::runProcess(
        {"/bin/sh", "-c", "cd '" + folder.path() + "' && exec '" + qtest::binDir() + "/quillon' -n " +
                              sim.nameServer() + " load " + c.scene},
        "", 60);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    if (c.exitCode == 0) {
      EXPECT_EQ(r.out, "Scene loaded: " + absolute + "\n");
    }
    EXPECT_TRUE(sim.host().waitForOutput(" - Task::Loading Project: " + absolute + "\n" + c.hostLines, 20))
        << sim.host().out();
  }
}

// The time queries post no task: they answer even while the host thread is
// held up inside another request.
TEST(ServiceEndToEnd, AnswersWithoutTheHostThread) {
  SimulatorHost sim(patientPlugin);
  ServiceClient client(sim);
  qlv::Simulator_ptr simulator = client.simulator();
  ASSERT_FALSE(CORBA::is_nil(simulator)) << sim.host().err();

  qtest::SilentNameServer silentServer;
  ASSERT_NE(silentServer.port(), 0);
  const std::string silent = "127.0.0.1:" + std::to_string(silentServer.port()) + "/a.host_cxt/B0.rtc";
  std::atomic<int> syncResult{-1};
  std::thread sync([&] {
    try {
      syncResult = simulator->synchronizeRTC(silent.c_str());
    } catch (const CORBA::Exception&) {
      syncResult = -2;
    }
  });
  ASSERT_TRUE(silentServer.holdRequest()) << sim.host().out();
  ASSERT_TRUE(sim.host().waitForOutput(" --- RTC        : a.host_cxt/B0.rtc\n", 20));

  CORBA::Float time1 = -1, time2 = -1, step = -1;
  EXPECT_EQ(simulator->getSimulationTime(time1), qlv::RETVAL_OK);
  EXPECT_EQ(simulator->getSimulationTimeStep(step), qlv::RETVAL_OK);
  EXPECT_EQ(simulator->getSimulationTime(time2), qlv::RETVAL_OK);
  EXPECT_EQ(time1, 0.0f);
  EXPECT_EQ(time2, time1);
  EXPECT_EQ(step, 0.05f);
  // The sync still waits for its answer.
  EXPECT_EQ(syncResult, -1);

  silentServer.release();
  sync.join();
  EXPECT_EQ(syncResult, qlv::RETVAL_UNKNOWN_ERROR);
  ASSERT_TRUE(sim.host().waitForOutput(" -- SimulatorSVC_impl::returnCheck: ... FAILED\n", 20));
  const std::string out = sim.host().out();
  EXPECT_EQ(qtest::countOf(out, "returnCheck"), 1) << out;
  EXPECT_EQ(qtest::countOf(out, " - Task::"), 1) << out;
}

// The simulator's thread is held (here inside a sync whose naming service
// never answers, with a patient plug-in): a command it does not answer within
// the client's answer time-out ends with exit 4, and the simulator carries it
// out once its thread is free again.
TEST(ServiceEndToEnd, ACommandNotAnsweredInTimeMayStillBeCarriedOut) {
  SimulatorHost sim(patientPlugin);
  ASSERT_NO_FATAL_FAILURE(waitForService(sim));
  qtest::SilentNameServer silentServer;
  ASSERT_NE(silentServer.port(), 0);
  qtest::ProcessResult syncResult;
  std::thread sync([&] { syncResult = sim.quillon({"sync", silentServer.address() + "/a.host_cxt/B0.rtc"}); });
  ASSERT_TRUE(silentServer.holdRequest()) << sim.host().out();

  qtest::ProcessResult r = sim.quillon({"--answer-timeout", "1", "start"});
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "quillon: the simulator did not answer start within 1 s; it may still carry it out (its output "
                   "says what happened)\n");
  EXPECT_EQ(qtest::countOf(sim.host().out(), " - Task::Starting Simulation\n"), 0);

  silentServer.release();
  sync.join();
  EXPECT_EQ(syncResult.exitCode, 1) << syncResult.err;
  EXPECT_TRUE(
      sim.host().waitForOutput(" - Task::Starting Simulation\n -- SimulatorSVC_impl::returnCheck: ... OK\n", 20))
      << sim.host().out();
}

// The host ends while a request waits for a host message that will not come:
// the request is answered anyway and the host exits.
TEST(ServiceEndToEnd, ARequestPendingAtTheEndDoesNotHoldTheHost) {
  SimulatorHost sim(patientPlugin);
  ServiceClient client(sim);
  qlv::Simulator_ptr simulator = client.simulator();
  ASSERT_FALSE(CORBA::is_nil(simulator)) << sim.host().err();
  qtest::SilentNameServer silentServer;
  ASSERT_NE(silentServer.port(), 0);
  const std::string silent = "127.0.0.1:" + std::to_string(silentServer.port()) + "/a.host_cxt/B0.rtc";
  std::thread sync([&] {
    try {
      simulator->synchronizeRTC(silent.c_str());
    } catch (const CORBA::Exception&) {
    }
  });
  ASSERT_TRUE(silentServer.holdRequest()) << sim.host().out();
  // This one waits behind the sync; the host reads "quit" right after it.
  std::thread start([&] {
    try {
      simulator->start();
    } catch (const CORBA::Exception&) {
    }
  });
  // Time for the request to reach the servant. Should it come later, it meets
  // a host that is gone, which passes as well: it is never left unanswered.
  usleep(300000);
  sim.host().writeLine("quit");
  sim.host().closeStdin();
  silentServer.release();
  sync.join();
  EXPECT_EQ(sim.host().wait(60), 0) << sim.host().out();
  start.join();
}

// Other clients deactivate DEDIRED while quillon clients activate it: each
// client activates it again as needed and gets its answer.
TEST(ServiceEndToEnd, ClientsActivateDediredWhileOthersDeactivateIt) {
  SimulatorHost sim;
  ServiceClient client(sim);
  ASSERT_FALSE(CORBA::is_nil(client.simulator())) << sim.host().err();
  RTC::RTObject_var dedired = client.dedired();
  ASSERT_FALSE(CORBA::is_nil(dedired.in()));
  RTC::ExecutionContextList_var contexts = dedired->get_owned_contexts();
  ASSERT_GE(contexts->length(), 1u);
  RTC::ExecutionContext_var context = RTC::ExecutionContext::_duplicate(contexts[0]);

  std::atomic<bool> clientsDone{false};
  std::atomic<int> deactivations{0};
  // A deactivation returns once DEDIRED was seen inactive, which clients that
  // activate it again may put off for long; hence two deactivating threads.
  std::vector<std::thread> deactivators;
  for (int d = 0; d < 2; ++d) {
    deactivators.emplace_back([&] {
      while (!clientsDone) {
        try {
          if (context->get_component_state(dedired.in()) == RTC::ACTIVE_STATE &&
              context->deactivate_component(dedired.in()) == RTC::RTC_OK)
            ++deactivations;
        } catch (const CORBA::Exception&) {
          return;
        }
        usleep(3000);
      }
    });
  }
  const int parallel = 4, each = 3;
  std::vector<qtest::ProcessResult> results(parallel * each);
  std::vector<std::thread> clients;
  for (int c = 0; c < parallel; ++c) {
    clients.emplace_back([&, c] {
      for (int i = 0; i < each; ++i) results[c * each + i] = sim.quillon({"timestep"});
    });
  }
  for (std::thread& t : clients) t.join();
  clientsDone = true;
  // With no client left to activate it, this deactivation ends at once and
  // lets a deactivation still waiting see DEDIRED inactive.
  context->deactivate_component(dedired.in());
  for (std::thread& t : deactivators) t.join();
  EXPECT_GT(deactivations, 0);
  for (const qtest::ProcessResult& r : results) {
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Simulation time step: 0.05 s\n");
  }
}

}  // namespace

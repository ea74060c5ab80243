// The components as the simulator runs them: the headless host with a known
// scene loads the plug-in, a component is spawned through the module menu,
// and this test reads (and for the robot, drives) its ports over CORBA.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/components/ComponentHarness.h"
#include "tests/components/SensorHost.h"
#include "tests/support/TestSupport.h"

namespace {

// Each test gets its own naming service, configuration file and host process, so no binding or
// component is carried over from one test to the next. The usual path is spawn(), then port(),
// then a Probe or Feeder on that port, then "step n" on the host's input, then collect().
class HeadlessHost : public ::testing::Test {
 protected:
  HeadlessHost() {
    ctest::manager();  // this process's ORB serves the test's own ports
    // The configuration has to exist before the host starts, since the host is handed its path in
    // RTC_MANAGER_CONFIG. The format "%n.rtc" gives the binding names that resolve() builds:
    // instance ObjectRTC0 is looked up as "ObjectRTC0.rtc".
    conf = qtest::writeRtcConf(dir, names.address(), "naming.formats: %n.rtc\n");
    host.reset(new qtest::BackgroundProcess(
        {qtest::binDir() + "/quillon-host", "--scene", qtest::sourceDir() + "/examples/arm.json", "--plugin",
         qtest::binDir() + "/libv_repExtQuillon.so"},
        {"RTC_MANAGER_CONFIG=" + conf}));
  }

  ~HeadlessHost() {
    // This body runs before the members are destroyed, so the naming service and the configuration
    // directory are still there while the host shuts down.
    host->writeLine("quit");
    host->wait(20);
  }

  // The object bound under "<instance>.rtc" in the naming service, waiting
  // for the binding; nil after the timeout.
  RTC::RTObject_ptr resolve(const std::string& instance) {
    CORBA::ORB_ptr orb = RTC::Manager::instance().getORB();
    const std::string url = "corbaname::" + names.address() + "#" + instance + ".rtc";
    // 200 attempts with 100 ms between them wait about 20 s, plus the time the calls themselves
    // take.
    for (int attempt = 0; attempt < 200; ++attempt) {
      // Until the naming service answers and the name is bound, the lookup throws. That counts as
      // "not yet", so the exception is dropped and the next attempt follows.
      try {
        CORBA::Object_var object = orb->string_to_object(url.c_str());
        RTC::RTObject_var rtc = RTC::RTObject::_narrow(object);
        // _retn() takes the reference out of the _var, which would otherwise release it on return.
        // The caller owns the result and keeps it in a _var of its own.
        if (!CORBA::is_nil(rtc)) return rtc._retn();
      } catch (const CORBA::Exception&) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return RTC::RTObject::_nil();
  }

  // Spawns through the menu's two dialogs, once the plug-in's manager is up
  // (its DEDIRED is bound); the component's reference, nil on failure.
  RTC::RTObject_ptr spawn(const std::string& menuItem, const std::string& object, const std::string& initLine,
                          const std::string& instance) {
    // The menu is used only after this binding appears. The reference itself is not needed
    // further, and the _var releases it.
    RTC::RTObject_var control = resolve("DEDIRED0");
    if (CORBA::is_nil(control)) return RTC::RTObject::_nil();
    if (!etest::menuSpawn(*host, menuItem, object, "", initLine)) return RTC::RTObject::_nil();
    return resolve(instance);
  }

  // Finds a port by the last part of its full name. For "pose" and "ObjectRTC0.pose" (15
  // characters) the tail starts at 15 - 4 - 1 = 10 and reads ".pose". Including the dot keeps a
  // longer name that merely ends in the same letters from matching, and the size check keeps the
  // unsigned subtraction from wrapping. The list releases its references on return, hence the
  // _duplicate; nil means no such port.
  static RTC::PortService_ptr port(RTC::RTObject_ptr rtc, const std::string& name) {
    RTC::PortServiceList_var ports = rtc->get_ports();
    for (CORBA::ULong i = 0; i < ports->length(); ++i) {
      RTC::PortProfile_var profile = ports[i]->get_port_profile();
      const std::string full(profile->name);
      if (full.size() > name.size() && full.substr(full.size() - name.size() - 1) == "." + name)
        return RTC::PortService::_duplicate(ports[i]);
    }
    return RTC::PortService::_nil();
  }

  // Samples from the probe until `count` arrived or the time is up.
  template <class T>
  static std::vector<T> collect(ctest::Probe<T>& probe, std::size_t count, double seconds) {
    // A batch taken from the probe is kept whole, so the result can hold more than `count`
    // samples, and after a timeout it holds fewer. Callers therefore check the size before they
    // index.
    std::vector<T> samples;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (samples.size() < count && std::chrono::steady_clock::now() < end) {
      for (const T& s : probe.take()) samples.push_back(s);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return samples;
  }

  // Declaration order matters: members are destroyed in reverse, so the host process object goes
  // first and the naming service it was registered with goes last.
  qtest::NameServer names;
  qtest::TempDir dir;
  std::string conf;
  std::unique_ptr<qtest::BackgroundProcess> host;
};

// One number per stamp lets two stamps be subtracted across a second boundary, as from 0.95 s to
// 1.0 s.
double seconds(const RTC::Time& t) { return t.sec + 1e-9 * t.nsec; }

TEST_F(HeadlessHost, ObjectPoseStreamsOncePerStep) {
  RTC::RTObject_var rtc = spawn("Add Object RTC", "PoseMarker", " - Initializing ObjectRTC: PoseMarker", "ObjectRTC0");
  ASSERT_FALSE(CORBA::is_nil(rtc)) << host->out() << host->err();
  RTC::PortService_var pose = port(rtc, "pose");
  ctest::Probe<RTC::TimedPose3D> probe("pose", pose);
  ASSERT_TRUE(probe.connected());
  // The first step of the run activates the component; each later one executes it,
  // at 298, before its step: at the time of the step before.
  host->writeLine("step 10");
  const std::vector<RTC::TimedPose3D> samples = collect(probe, 9, 20);
  ASSERT_EQ(9u, samples.size()) << host->out() << host->err();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(probe.take().empty());
  EXPECT_EQ(0u, samples[0].tm.sec);
  EXPECT_EQ(50000000u, samples[0].tm.nsec);
  EXPECT_TRUE(host->waitForOutput(" - Activating ObjectRTC: PoseMarker\n", 5));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    EXPECT_NEAR(1.0, samples[i].data.position.x, 1e-6);
    EXPECT_NEAR(2.0, samples[i].data.position.y, 1e-6);
    EXPECT_NEAR(0.5, samples[i].data.position.z, 1e-6);
    EXPECT_NEAR(0.0, samples[i].data.orientation.r, 1e-6);
    EXPECT_NEAR(0.0, samples[i].data.orientation.p, 1e-6);
    EXPECT_NEAR(1.5708, samples[i].data.orientation.y, 1e-6);
    if (i > 0) {
      EXPECT_NEAR(0.05, seconds(samples[i].tm) - seconds(samples[i - 1].tm), 1e-6);
    }
  }
}

TEST_F(HeadlessHost, AccelerometerReadsGravityAtRest) {
  RTC::RTObject_var rtc =
      spawn("Add Acceleration RTC", "Accelerometer", " - Initializing AccelerometerRTC: Accelerometer",
            "AccelerometerRTC0");
  ASSERT_FALSE(CORBA::is_nil(rtc)) << host->out() << host->err();
  RTC::PortService_var accel = port(rtc, "accel");
  ctest::Probe<RTC::TimedAcceleration3D> probe("accel", accel);
  ASSERT_TRUE(probe.connected());
  host->writeLine("step 10");
  const std::vector<RTC::TimedAcceleration3D> samples = collect(probe, 8, 20);
  ASSERT_GE(samples.size(), 8u) << host->out() << host->err();
  // Only the newest sample is judged, which leaves the earlier ones room to settle.
  const RTC::TimedAcceleration3D& last = samples.back();
  EXPECT_NEAR(0.0, last.data.ax, 1e-4);
  EXPECT_NEAR(0.0, last.data.ay, 1e-4);
  EXPECT_NEAR(9.81, last.data.az, 1e-4);
  // The component prints this text for a tube message that does not hold three floats, so its
  // absence shows that the scene's sensor sends the expected layout.
  EXPECT_EQ(std::string::npos, host->out().find("Invalid data size"));
}

TEST_F(HeadlessHost, GyroOnARestingArmReadsNoRotation) {
  RTC::RTObject_var rtc = spawn("Add Gyro RTC", "Gyro", " - Initializing GyroRTC: Gyro", "GyroRTC0");
  ASSERT_FALSE(CORBA::is_nil(rtc)) << host->out() << host->err();
  RTC::PortService_var gyro = port(rtc, "gyro");
  ctest::Probe<RTC::TimedAngularVelocity3D> probe("gyro", gyro);
  ASSERT_TRUE(probe.connected());
  host->writeLine("step 10");
  const std::vector<RTC::TimedAngularVelocity3D> samples = collect(probe, 8, 20);
  ASSERT_GE(samples.size(), 8u) << host->out() << host->err();
  for (const auto& s : samples) {
    EXPECT_NEAR(0.0, s.data.avx, 1e-4);
    EXPECT_NEAR(0.0, s.data.avy, 1e-4);
    EXPECT_NEAR(0.0, s.data.avz, 1e-4);
  }
  // Just the start of the line is matched; which handle number the host gave the tube is left
  // open.
  EXPECT_TRUE(host->waitForOutput(" -- TubeHandle = ", 1));
}

TEST_F(HeadlessHost, RobotFollowsTargetPositionsInAClosedLoop) {
  RTC::RTObject_var rtc = spawn("Add Robot RTC", "Arm", " -- Initialization Ended.", "RobotRTC0");
  ASSERT_FALSE(CORBA::is_nil(rtc)) << host->out() << host->err();
  // The robot prints this line before the "Initialization Ended." line given to spawn(), so it is
  // looked up at once, without waiting.
  EXPECT_NE(std::string::npos, host->out().find(" -- All Joint Names = Arm_joint1,Arm_joint2,Arm_joint3\n"));
  RTC::PortService_var target = port(rtc, "targetPosition");
  RTC::PortService_var current = port(rtc, "currentPosition");
  ctest::Feeder<RTC::TimedDoubleSeq> feeder("target", target);
  ctest::Probe<RTC::TimedDoubleSeq> probe("current", current);
  ASSERT_TRUE(feeder.connected() && probe.connected());

  // The first step activates the robot and the second executes it once. Taking that one sample
  // leaves the probe empty, so what is collected later follows the target.
  host->writeLine("step 2");
  ASSERT_EQ(1u, collect(probe, 1, 20).size()) << host->out() << host->err();
  const std::vector<double> goal = {0.5, -0.3, 0.2};
  RTC::TimedDoubleSeq targets = ctest::doubles(goal);
  feeder.write(targets);
  // The longest way is 0.5 rad for joint 1, at least 0.5 s or 10 steps at full speed, if it starts
  // from zero. The robot is already active, so each of the 40 steps yields a sample.
  host->writeLine("step 40");  // 2 s; the joints move at up to 1 rad/s
  const std::vector<RTC::TimedDoubleSeq> samples = collect(probe, 40, 30);
  ASSERT_GE(samples.size(), 40u) << host->out() << host->err();
  const std::vector<double> reached = ctest::values(samples.back());
  ASSERT_EQ(3u, reached.size());
  for (std::size_t i = 0; i < goal.size(); ++i) EXPECT_NEAR(goal[i], reached[i], 0.01) << i;
  // Converging: the distance to the goal shrinks between the first and the last samples.
  const std::vector<double> early = ctest::values(samples[2]);
  // samples[2] comes three steps, 0.15 s, after the target was written, when a joint has turned by
  // 0.15 rad at most. A joint that never moved would leave both distances equal and fail here.
  EXPECT_GT(std::fabs(goal[0] - early[0]), std::fabs(goal[0] - reached[0]));
}

}  // namespace

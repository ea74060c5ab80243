// The demo's components through the headless host in each of its profiles
// (V-REP 3.6, CoppeliaSim 4.4 and 4.6): spawned through the service, run for
// a few steps and read through flush connections, they give the same
// samples, bit for bit, whatever the simulator.
#include <gtest/gtest.h>
#include <omniORB4/CORBA.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/components/SensorHost.h"

namespace {

// A sample as the wire carries it, its padding zero (the ORB leaves the
// padding of a stream as its buffer had it: this one is cleared and larger
// than any sample here).
template <class T>
std::string bytesOf(const T& sample) {
  cdrMemoryStream stream(4u << 20, true);
  sample >>= stream;
  return std::string(static_cast<const char*>(stream.bufPtr()), stream.bufSize());
}

typedef std::map<std::string, std::vector<std::string>> Streams;

struct Sources {
  std::unique_ptr<ctest::Probe<RTC::TimedDoubleSeq>> joints;
  std::unique_ptr<ctest::Probe<RTC::CameraImage>> image;
  std::unique_ptr<ctest::Probe<RTC::PointCloud>> cloud;
  std::unique_ptr<ctest::Probe<RTC::RangeData>> range;
  std::unique_ptr<ctest::Probe<RTC::TimedAcceleration3D>> accel;
  std::unique_ptr<ctest::Probe<RTC::TimedAngularVelocity3D>> gyro;
};

// Takes the samples that arrived; stamps gets their time stamps.
template <class T>
void drain(std::unique_ptr<ctest::Probe<T>>& probe, const std::string& name, Streams& streams,
           std::vector<double>& stamps) {
  for (const T& sample : probe->take()) {
    streams[name].push_back(bytesOf(sample));
    stamps.push_back(sample.tm.sec + 1e-9 * sample.tm.nsec);
  }
}

// The streams of one run of the given profile; empty on a failure (reported).
// stamps: the time stamps of every stream's samples, one stream after another.
Streams runProfile(const std::string& profile, int steps, std::string& log, std::vector<double>& stamps) {
  qtest::TempDir dir;
  qtest::NameServer names;
  const std::string conf = qtest::writeRtcConf(dir, names.address());
  qtest::BackgroundProcess host({qtest::binDir() + "/quillon-host", "--as", profile, "--plugin",
                                 qtest::binDir() + "/libv_repExtQuillon.so", "--scene",
                                 qtest::sourceDir() + "/examples/arm.json"},
                                {"RTC_MANAGER_CONFIG=" + conf});
  auto quillon = [&](const std::vector<std::string>& args) {
    std::vector<std::string> argv = {qtest::binDir() + "/quillon", "-n", names.address(), "--wait", "30"};
    argv.insert(argv.end(), args.begin(), args.end());
    return qtest::runProcess(argv, "", 60);
  };
  auto resolve = [&](const std::string& instance) -> RTC::RTObject_ptr {
    const std::string path = etest::localHostname() + ".host_cxt/" + instance + ".rtc";
    for (int attempt = 0; attempt < 400; ++attempt) {
      try {
        RTC::CorbaNaming naming(ctest::manager().getORB(), names.address().c_str());
        CORBA::Object_var object = naming.resolve(path.c_str());
        RTC::RTObject_var rtc = RTC::RTObject::_narrow(object);
        if (!CORBA::is_nil(rtc)) return rtc._retn();
      } catch (...) {
      }
      usleep(50000);
    }
    return RTC::RTObject::_nil();
  };
  Streams streams;
  const std::vector<std::vector<std::string>> spawns = {
      {"robot", "Arm"},         {"camera", "ArmCamera"},     {"depth", "ArmDepth"},
      {"range", "Hokuyo"},      {"accel", "Accelerometer"}, {"gyro", "Gyro"}};
  for (const std::vector<std::string>& spawn : spawns) {
    qtest::ProcessResult r = quillon({"spawn", spawn[0], spawn[1]});
    if (r.exitCode != 0) {
      log = profile + ": spawn " + spawn[0] + " failed: " + r.err + host.out();
      return streams;
    }
  }
  Sources s;
  auto port = [&](const char* instance, const char* name) {
    RTC::RTObject_var rtc = resolve(instance);
    return CORBA::is_nil(rtc) ? RTC::PortService::_nil() : etest::SensorHost::port(rtc, name);
  };
  s.joints.reset(new ctest::Probe<RTC::TimedDoubleSeq>(
      "joints", RTC::PortService_var(port("RobotRTC0", "currentPosition"))));
  s.image.reset(new ctest::Probe<RTC::CameraImage>("image", RTC::PortService_var(port("CameraRTC0", "image"))));
  s.cloud.reset(
      new ctest::Probe<RTC::PointCloud>("cloud", RTC::PortService_var(port("DepthRTC0", "pointCloud"))));
  s.range.reset(new ctest::Probe<RTC::RangeData>("range", RTC::PortService_var(port("RangeRTC0", "range"))));
  s.accel.reset(new ctest::Probe<RTC::TimedAcceleration3D>(
      "accel", RTC::PortService_var(port("AccelerometerRTC0", "accel"))));
  s.gyro.reset(
      new ctest::Probe<RTC::TimedAngularVelocity3D>("gyro", RTC::PortService_var(port("GyroRTC0", "gyro"))));
  if (!s.joints->connected() || !s.image->connected() || !s.cloud->connected() || !s.range->connected() ||
      !s.accel->connected() || !s.gyro->connected()) {
    log = profile + ": a probe did not connect\n" + host.out();
    return streams;
  }
  // Flush connections deliver inside the write: once the host lists its
  // scene after the steps, every sample is here.
  host.writeLine("step " + std::to_string(steps));
  host.writeLine("objects");
  if (!host.waitForError("PoseMarker", 60)) {
    log = profile + ": the steps did not end\n" + host.err();
    return streams;
  }
  drain(s.joints, "RobotRTC0:currentPosition", streams, stamps);
  drain(s.image, "CameraRTC0:image", streams, stamps);
  drain(s.cloud, "DepthRTC0:pointCloud", streams, stamps);
  drain(s.range, "RangeRTC0:range", streams, stamps);
  drain(s.accel, "AccelerometerRTC0:accel", streams, stamps);
  drain(s.gyro, "GyroRTC0:gyro", streams, stamps);
  // The probes go before the components they are connected to.
  s.joints->disconnect();
  s.image->disconnect();
  s.cloud->disconnect();
  s.range->disconnect();
  s.accel->disconnect();
  s.gyro->disconnect();
  qtest::ProcessResult r = quillon({"killall"});
  if (r.exitCode != 0) log = profile + ": killall failed: " + r.err;
  host.writeLine("quit");
  host.closeStdin();
  host.wait(30);
  return streams;
}

TEST(ProfilesEndToEnd, TheDemoComponentsGiveTheSameSamplesInEverySimulator) {
  ctest::manager();  // this process's ORB serves the probes
  const int steps = 6;
  std::string log;
  std::vector<double> stamps;
  const Streams vrep = runProfile("vrep-3.6", steps, log, stamps);
  ASSERT_EQ(vrep.size(), 6u) << log;
  // Activated at the run's start, executed at every 298 from the second on,
  // at the time before its step: steps - 1 executions, stamped from one step
  // on (each with what the step before it sensed), none after the last step.
  for (const auto& stream : vrep) EXPECT_EQ(stream.second.size(), static_cast<size_t>(steps - 1)) << stream.first;
  ASSERT_EQ(stamps.size(), 6u * (steps - 1));
  for (size_t i = 0; i < stamps.size(); ++i) EXPECT_NEAR(stamps[i], 0.05 * (1 + i % (steps - 1)), 1e-6) << i;
  for (const char* profile : {"coppeliasim-4.4", "coppeliasim-4.6"}) {
    std::vector<double> ignored;
    const Streams other = runProfile(profile, steps, log, ignored);
    ASSERT_EQ(other.size(), 6u) << log;
    for (const auto& stream : vrep)
      EXPECT_TRUE(other.at(stream.first) == stream.second) << profile << " " << stream.first;
  }
}

}  // namespace

/*
 * Runs a simulator host as a child process with the plug-in and the arm scene, and drives it over
 * two paths: CORBA calls on the simulator reference, and text lines on its standard input. The
 * constructor writes the configuration that points the host at this session's name server, starts
 * the host and then polls for the simulator reference. If none appears in time the reference stays
 * nil, which spawnArmComponents reports as false.
 */
#include "bench/SimulatorSession.h"

#include <rtm/RTC.h>
#include <rtm/CorbaNaming.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tools/SimulatorLink.h"

namespace qbench {

namespace {

std::string localHostname() {
  // Zero-filled and passed one byte short, so the name stays terminated even when it is cut.
  char name[256] = {0};
  gethostname(name, sizeof(name) - 1);
  return name;
}

}  // namespace

SimulatorSession::SimulatorSession(CORBA::ORB_ptr orb, const std::vector<std::string>& hostOptions)
    : orb_(CORBA::ORB::_duplicate(orb)) {
  const std::string conf = qtest::writeRtcConf(dir_, names_.address());
  std::vector<std::string> argv = {qtest::binDir() + "/quillon-host", "--plugin",
                                   qtest::binDir() + "/libv_repExtQuillon.so", "--scene",
                                   qtest::sourceDir() + "/examples/arm.json"};
  argv.insert(argv.end(), hostOptions.begin(), hostOptions.end());
  host_.reset(new qtest::BackgroundProcess(argv, {"RTC_MANAGER_CONFIG=" + conf}));
  const std::string dedired = localHostname() + ".host_cxt/DEDIRED0.rtc";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The host needs time to register its name, so a failed link is retried after 50 ms. The 30 s
  // limit is checked between attempts and does not interrupt one under way.
  while (CORBA::is_nil(simulator_.in()) && std::chrono::steady_clock::now() < deadline) {
    try {
      simulator_ = quillon::linkSimulator(orb_, names_.address(), dedired);
    } catch (const quillon::LinkError&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
}

SimulatorSession::~SimulatorSession() {
  // The reference is released before the host is told to quit, while its servant can still be
  // reached.
  simulator_ = qlv::Simulator::_nil();
  host_->writeLine("quit");
  host_->closeStdin();
  host_->wait(60);
}

bool SimulatorSession::spawnArmComponents() {
  if (CORBA::is_nil(simulator_.in())) return false;
  try {
    // The chain stops at the first refusal; components spawned before it stay in the host.
    return simulator_->spawnRobotRTC("Arm", "") == qlv::RETVAL_OK &&
           simulator_->spawnRangeRTC("Hokuyo", "") == qlv::RETVAL_OK &&
           simulator_->spawnCameraRTC("ArmCamera", "") == qlv::RETVAL_OK &&
           simulator_->spawnAccelerometerRTC("Accelerometer#2", "") == qlv::RETVAL_OK &&
           simulator_->spawnGyroRTC("Gyro", "") == qlv::RETVAL_OK &&
           simulator_->spawnDepthRTC("ArmDepth", "") == qlv::RETVAL_OK;
  } catch (const CORBA::Exception&) {
    return false;
  }
}

const std::vector<std::string>& SimulatorSession::armComponentNames() {
  // The trailing 0 assumes that each is the first instance of its type in this host. The order is
  // that of the spawn calls.
  static const std::vector<std::string> names = {"RobotRTC0",         "RangeRTC0", "CameraRTC0",
                                                 "AccelerometerRTC0", "GyroRTC0",  "DepthRTC0"};
  return names;
}

bool SimulatorSession::command(const std::string& line) {
  // The host reads its commands in order and says so of one it does not
  // know: an unknown word of its own marks the end of the command before.
  const std::string mark = "benchmark-mark-" + std::to_string(++marks_);
  host_->writeLine(line);
  host_->writeLine(mark);
  // The quotes keep mark 1 from matching inside mark 10. True means that the host has got past the
  // line, not that the command succeeded.
  return host_->waitForError("'" + mark + "'", 120);
}

// Does not wait, so the command may still be pending on return.
void SimulatorSession::send(const std::string& line) { host_->writeLine(line); }

RTC::RTObject_ptr SimulatorSession::component(const std::string& instanceName) {
  try {
    RTC::CorbaNaming naming(orb_, names_.address().c_str());
    CORBA::Object_var object = naming.resolve((localHostname() + ".host_cxt/" + instanceName + ".rtc").c_str());
    // The narrowed reference is a new one that the caller must release; on a host named pc,
    // RobotRTC0 is looked up as pc.host_cxt/RobotRTC0.rtc.
    return RTC::RTObject::_narrow(object.in());
  } catch (const CORBA::Exception&) {
    return RTC::RTObject::_nil();
  }
}

std::string SimulatorSession::hostErrors() const { return host_->err(); }

}  // namespace qbench

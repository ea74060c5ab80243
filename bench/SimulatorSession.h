#pragma once
// A whole simulator for the benchmarks that measure it from outside:
// quillon-host with the plug-in on examples/arm.json, a naming service on
// loopback, and the simulator service linked through DEDIRED. The process's
// own ORB (its component manager's) makes the calls.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>

#include <rtm/Manager.h>

#include <memory>
#include <string>
#include <vector>

#include <idl/Simulator.hh>

#include "bench/BenchManager.h"
#include "tests/support/TestSupport.h"

namespace qbench {

class SimulatorSession {
 public:
  // hostOptions go to quillon-host after --plugin and --scene.
  SimulatorSession(CORBA::ORB_ptr orb, const std::vector<std::string>& hostOptions);
  ~SimulatorSession();
  SimulatorSession(const SimulatorSession&) = delete;
  SimulatorSession& operator=(const SimulatorSession&) = delete;

  // Nil when the service could not be linked (see hostErrors()).
  qlv::Simulator_ptr simulator() { return simulator_.in(); }
  // Spawns the six components of the arm scene through the service (the
  // robot, its range scanner, camera, accelerometer, gyro and depth sensor);
  // false if any spawn fails.
  bool spawnArmComponents();
  // The instance names of those components.
  static const std::vector<std::string>& armComponentNames();
  // Sends a command line to the host and returns once the host has run it.
  bool command(const std::string& line);
  // Sends a command line and returns at once.
  void send(const std::string& line);
  // The component bound as <host>.host_cxt/<instanceName>.rtc; nil if none.
  RTC::RTObject_ptr component(const std::string& instanceName);
  std::string hostErrors() const;
  // The host's process id.
  pid_t hostPid() const { return host_->pid(); }

 private:
  CORBA::ORB_var orb_;
  qtest::TempDir dir_;
  qtest::NameServer names_;
  std::unique_ptr<qtest::BackgroundProcess> host_;
  qlv::Simulator_var simulator_;
  int marks_ = 0;
};

}  // namespace qbench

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

#include "runtime/ManagerGuard.h"
#include "tests/support/TestSupport.h"

namespace qbench {

// The component manager of a benchmark process: ORB on 127.0.0.1, naming off,
// kept alive without components.
class BenchManager {
 public:
  explicit BenchManager(const char* programName);
  ~BenchManager();
  RTC::Manager& manager() { return *manager_; }
  CORBA::ORB_ptr orb() { return manager_->getORB(); }

 private:
  qtest::TempDir dir_;
  RTC::Manager* manager_ = nullptr;
  quillon::ManagerGuard guard_;
};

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

 private:
  CORBA::ORB_var orb_;
  qtest::TempDir dir_;
  qtest::NameServer names_;
  std::unique_ptr<qtest::BackgroundProcess> host_;
  qlv::Simulator_var simulator_;
  int marks_ = 0;
};

// A push connector with the flush subscription between two data ports.
RTC::ConnectorProfile flushConnector(RTC::PortService_ptr out, RTC::PortService_ptr in);

// The value of a string property; "" when absent.
std::string stringProperty(const SDOPackage::NVList& properties, const char* name);

}  // namespace qbench

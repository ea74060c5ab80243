#pragma once
// The example scene as a user runs it for the tools: omniNames, the headless
// host with the plug-in stepping freely while the simulation runs, and the
// quillon client; components for the scene's sensors spawned on request.
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestSupport.h"

namespace ttest {

class ArmSimulation {
 public:
  ArmSimulation();
  ~ArmSimulation();
  ArmSimulation(const ArmSimulation&) = delete;
  ArmSimulation& operator=(const ArmSimulation&) = delete;

  // Runs `quillon -n <naming> --wait 20 ARGS...`.
  qtest::ProcessResult quillon(const std::vector<std::string>& args);
  // Spawns RobotRTC0, CameraRTC0, DepthRTC0, RangeRTC0, AccelerometerRTC0 and
  // GyroRTC0 for the scene's arm, camera, depth sensor, scanner, floor
  // accelerometer and gyro; false (with the client's words in why) on failure.
  bool spawnSensors(std::string& why);
  // The simulation time as `quillon time` tells it; -1 on failure.
  double simulationTime();

  std::string nameServer() const { return names_.address(); }
  const std::string& conf() const { return conf_; }
  qtest::BackgroundProcess& host() { return *host_; }

 private:
  qtest::TempDir dir_;
  qtest::NameServer names_;
  std::string conf_;
  std::unique_ptr<qtest::BackgroundProcess> host_;
  std::atomic<bool> feeding_{true};
  std::thread feeder_;
};

}  // namespace ttest

/*
 * Runs the example scene for the tool tests: a naming service, the host process with the plug-in,
 * and a thread that keeps feeding the host "wait" commands so that it goes on stepping. Client
 * commands run as separate processes that find the host's components through the same naming
 * service.
 */
#include "tests/tools/ArmSimulation.h"

#include <chrono>
#include <cstdio>

namespace ttest {

// Members are built in the order the class declares them: the configuration needs the naming
// address, the host needs the configuration, and the thread uses host_ and feeding_ at once, so it
// comes last.
ArmSimulation::ArmSimulation()
    : conf_(qtest::writeRtcConf(dir_, names_.address())),
      host_(new qtest::BackgroundProcess({qtest::binDir() + "/quillon-host", "--scene",
                                          qtest::sourceDir() + "/examples/arm.json", "--plugin",
                                          qtest::binDir() + "/libv_repExtQuillon.so"},
                                         {"RTC_MANAGER_CONFIG=" + conf_})),
      // "wait" lets the host step, as fast as it can, while the simulation runs.
      feeder_([this] {
        while (feeding_) {
          host_->writeLine("wait 0.2");
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
      }) {}

ArmSimulation::~ArmSimulation() {
  feeding_ = false;
  // Joined before "quit" is sent, so no further "wait" can follow it or reach a closed stdin.
  feeder_.join();
  host_->writeLine("quit");
  host_->closeStdin();
  host_->wait(30);
}

qtest::ProcessResult ArmSimulation::quillon(const std::vector<std::string>& args) {
  // The client's own 20 s wait ends well before the 40 s after which the process is killed.
  std::vector<std::string> argv = {qtest::binDir() + "/quillon", "-n", names_.address(), "--wait", "20"};
  argv.insert(argv.end(), args.begin(), args.end());
  return qtest::runProcess(argv, "", 40);
}

bool ArmSimulation::spawnSensors(std::string& why) {
  const std::vector<std::vector<std::string>> spawns = {
      {"robot", "Arm"},         {"camera", "ArmCamera"},       {"depth", "ArmDepth"},
      {"range", "Hokuyo"},      {"accel", "Accelerometer"},    {"gyro", "Gyro"}};
  for (const auto& spawn : spawns) {
    qtest::ProcessResult result = quillon({"spawn", spawn[0], spawn[1]});
    if (result.exitCode != 0) {
      why = "spawn " + spawn[0] + " " + spawn[1] + ": " + result.out + result.err + host_->out();
      return false;
    }
  }
  return true;
}

double ArmSimulation::simulationTime() {
  qtest::ProcessResult result = quillon({"time"});
  double seconds = -1;
  if (result.exitCode != 0 || std::sscanf(result.out.c_str(), "Simulation time: %lf", &seconds) != 1)
    return -1;
  return seconds;
}

}  // namespace ttest

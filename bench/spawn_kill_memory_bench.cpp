// The host's resident memory over spawn/kill cycles of the tube-fed
// components (range, accelerometer, gyro) while the simulation runs free:
// quillon-host with the plug-in on examples/arm.json, 300 cycles of each
// kind through the service (--cycles N for another count; each component
// lives for three steps), the host's RSS
// (VmRSS of /proc/<pid>/status) at the start and after every kind, once the
// manager has deleted the components that exited. A
// component that leaves its tube open lets its model fill it at every step.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "bench/BenchManager.h"
#include "bench/SimulatorSession.h"

namespace {

// Resident memory of a process in MiB; -1 when unreadable.
double residentMiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, 6, "VmRSS:") == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return -1;
}

struct Kind {
  const char* name;
  const char* object;
  qlv::RETURN_VALUE (qlv::_objref_Simulator::*spawn)(const char*, const char*);
};

// Waits until the simulation has made that many steps more; false when its
// time does not advance within a second.
bool stepsMade(qlv::Simulator_ptr simulator, int steps) {
  CORBA::Float before = 0, now = 0, step = 0;
  simulator->getSimulationTimeStep(step);
  simulator->getSimulationTime(before);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (std::chrono::steady_clock::now() < end) {
    simulator->getSimulationTime(now);
    if (now - before >= steps * step * 0.999f) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  int cycles = 300;
  if (argc == 3 && std::string(argv[1]) == "--cycles") cycles = std::atoi(argv[2]);
  qbench::BenchManager process("spawn_kill_memory_bench");
  qbench::SimulatorSession session(process.orb(), {});
  qlv::Simulator_ptr simulator = session.simulator();
  if (CORBA::is_nil(simulator)) {
    std::fprintf(stderr, "no simulator: %s\n", session.hostErrors().c_str());
    return 1;
  }
  const Kind kinds[] = {
      {"RangeRTC", "Hokuyo", &qlv::_objref_Simulator::spawnRangeRTC},
      {"AccelerometerRTC", "Accelerometer", &qlv::_objref_Simulator::spawnAccelerometerRTC},
      {"GyroRTC", "Gyro", &qlv::_objref_Simulator::spawnGyroRTC},
  };
  session.command("start");
  // Free running until the end, when SIGINT ends the wait and the host.
  session.send("wait 100000");
  const double start = residentMiB(session.hostPid());
  std::printf("host RSS at the start: %.1f MiB\n", start);
  for (const Kind& kind : kinds) {
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < cycles; ++i) {
      if ((simulator->*kind.spawn)(kind.object, "") != qlv::RETVAL_OK || !stepsMade(simulator, 3) ||
          simulator->killRobotRTC(kind.object) != qlv::RETVAL_OK) {
        std::fprintf(stderr, "%s cycle %d failed\n", kind.name, i);
        return 1;
      }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // The manager deletes the components that exited once a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    std::printf("after %d spawn/kill cycles of %s (%.1f s): host RSS %.1f MiB (%+.1f MiB from the start)\n", cycles,
                kind.name, seconds, residentMiB(session.hostPid()), residentMiB(session.hostPid()) - start);
  }
  kill(session.hostPid(), SIGINT);
  return 0;
}

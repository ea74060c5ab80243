#pragma once
// The viewer's link to the simulator service: reads the simulation time,
// infers the state from it, and starts, pauses and stops the simulation.
// Calls are made one at a time; a failed call drops the link, and the next
// call links again.
#include <omniORB4/CORBA.h>

#include <idl/Simulator.hh>

#include <chrono>
#include <mutex>
#include <string>

#include "tools/view/SimulationState.h"

namespace quillon {

struct SimulationStatus {
  bool reachable = false;
  double time = 0.0;
  SimulationState state = SimulationState::Unknown;
  std::string message;  // why the service is not reachable
};

struct CommandOutcome {
  bool ok = false;
  std::string message;
  std::string state;  // the state the command found (stateName), for the page
};

// The words of a command that changes nothing in the state ("the simulation
// is already paused"), or "".
std::string alreadySo(const std::string& command, SimulationState state);

class SimulatorControl {
 public:
  // nameServer and path as the quillon client takes them; timeoutSeconds is
  // the ORB's call time-out, for the words of a failure.
  SimulatorControl(CORBA::ORB_ptr orb, const std::string& nameServer, const std::string& path,
                   double timeoutSeconds);

  // One reading of the time. Never throws.
  SimulationStatus poll();
  // "start", "pause" or "stop"; never throws. One that the service refuses
  // because it would change nothing in the state last read succeeds, saying so.
  CommandOutcome command(const std::string& name);
  // The peer, for messages: "the simulator service of PATH on NAMESERVER".
  std::string peer() const;

 private:
  // The service reference, linking first when there is none; nil with the
  // reason in why.
  qlv::Simulator_ptr link(std::string& why);
  std::string failure(const CORBA::SystemException& e) const;

  CORBA::ORB_var orb_;
  std::string nameServer_;
  std::string path_;
  double timeout_;
  std::mutex mutex_;
  qlv::Simulator_var simulator_;
  SimulationStateTracker tracker_;
  std::chrono::steady_clock::time_point begin_ = std::chrono::steady_clock::now();
};

}  // namespace quillon

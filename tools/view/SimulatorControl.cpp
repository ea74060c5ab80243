/*
 * Polls and commands the simulator through one CORBA reference that is made on first use and kept.
 * poll() and command() take the same mutex, get the reference from link() and make one remote
 * call; a CORBA system exception clears the reference, so the next call links again. poll() feeds
 * the tracker, while command() only reads the state inferred last, so what it says about a refusal
 * depends on the polls before it.
 */
#include "tools/view/SimulatorControl.h"

#include "tools/CallTimeout.h"
#include "tools/ClientCommands.h"
#include "tools/SimulatorLink.h"

namespace quillon {

// Unknown matches no case, so until a reading has shown a state, a refused command stays a
// failure.
std::string alreadySo(const std::string& command, SimulationState state) {
  if (command == "start" && state == SimulationState::Running) return "the simulation is already running";
  if (command == "pause" && state == SimulationState::Paused) return "the simulation is already paused";
  if (command == "stop" && state == SimulationState::Stopped) return "the simulation is already stopped";
  return "";
}

SimulatorControl::SimulatorControl(CORBA::ORB_ptr orb, const std::string& nameServer,
                                   const std::string& path, double timeoutSeconds)
    : orb_(CORBA::ORB::_duplicate(orb)), nameServer_(nameServer), path_(path), timeout_(timeoutSeconds) {}

std::string SimulatorControl::peer() const {
  return "the simulator service of " + path_ + " on " + nameServer_;
}

std::string SimulatorControl::failure(const CORBA::SystemException& e) const {
  return peer() + " " + callFailure(e, timeout_);
}

// The pointer returned is borrowed: simulator_ keeps the ownership, so callers must not release
// it, nor use it once simulator_ is reset. Both callers hold mutex_ here.
qlv::Simulator_ptr SimulatorControl::link(std::string& why) {
  if (CORBA::is_nil(simulator_.in())) {
    try {
      // The viewer's one time-out bounds the link and the service's answers too.
      ClientTimeouts timeouts;
      timeouts.call = timeout_;
      timeouts.answer = timeout_;
      simulator_ = linkSimulator(orb_.in(), nameServer_, path_, timeouts);
    } catch (const LinkError& e) {
      why = peer() + ": " + e.what();
      return qlv::Simulator::_nil();
    }
  }
  return simulator_.in();
}

SimulationStatus SimulatorControl::poll() {
  std::lock_guard<std::mutex> lock(mutex_);
  SimulationStatus status;
  qlv::Simulator_ptr simulator = link(status.message);
  if (CORBA::is_nil(simulator)) {
    status.state = tracker_.lost();
    return status;
  }
  try {
    CORBA::Float seconds = 0.0f;
    // An answer other than RETVAL_OK still proves the link works, so the reference is kept; only
    // the exception below drops it.
    if (simulator->getSimulationTime(seconds) != qlv::RETVAL_OK) {
      status.message = peer() + " did not tell the simulation time";
      status.state = tracker_.lost();
      return status;
    }
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin_).count();
    status.reachable = true;
    status.time = seconds;
    status.state = tracker_.reading(seconds, now);
  } catch (const CORBA::SystemException& e) {
    simulator_ = qlv::Simulator::_nil();
    status.message = failure(e);
    status.state = tracker_.lost();
  }
  return status;
}

CommandOutcome SimulatorControl::command(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  CommandOutcome outcome;
  qlv::Simulator_ptr simulator = link(outcome.message);
  if (CORBA::is_nil(simulator)) return outcome;
  // Taken before the command is sent, because the outcome tells the state the command found, not
  // the one it leads to.
  outcome.state = stateName(tracker_.state());
  try {
    qlv::RETURN_VALUE value;
    if (name == "start") {
      value = simulator->start();
    } else if (name == "pause") {
      value = simulator->pause();
    } else if (name == "stop") {
      value = simulator->stop();
    } else {
      outcome.message = "no command " + name;
      return outcome;
    }
    outcome.ok = value == qlv::RETVAL_OK;
    outcome.message = name + ": " + returnValueName(value);
    // The service refuses a command that changes nothing, without a word why.
    const std::string already = alreadySo(name, tracker_.state());
    // A refused "pause" with the last state Paused becomes ok with "the simulation is already
    // paused"; refused while Running, it stays not ok and keeps "pause: " and the name of the
    // return value.
    if (!outcome.ok && !already.empty()) {
      outcome.ok = true;
      outcome.message = already;
    }
  } catch (const CORBA::SystemException& e) {
    simulator_ = qlv::Simulator::_nil();
    outcome.message = failure(e);
  }
  return outcome;
}

}  // namespace quillon

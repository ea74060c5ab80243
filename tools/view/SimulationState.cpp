/*
 * Infers the simulation's state by comparing successive readings of its time. Each reading()
 * updates the last time and the moment it last changed; lost() makes the next reading count as a
 * first one again.
 */
#include "tools/view/SimulationState.h"

namespace quillon {

const char* stateName(SimulationState state) {
  switch (state) {
    case SimulationState::Stopped:
      return "stopped";
    case SimulationState::Running:
      return "running";
    case SimulationState::Paused:
      return "paused";
    case SimulationState::Unknown:
      break;
  }
  return "unknown";
}

// With still at 0.5, readings of 0 at second 0, 1.0 at 0.1, 1.0 at 0.3 and 1.0 at 0.7 give
// Stopped, Running, Running and Paused. A time that jumps back to a value other than 0 is a change
// as well, and so counts as Running.
SimulationState SimulationStateTracker::reading(double simulatedSeconds, double now) {
  const bool changed = !haveReading_ || simulatedSeconds != lastTime_;
  if (changed) lastChange_ = now;
  if (simulatedSeconds == 0.0) {
    state_ = SimulationState::Stopped;
  } else if (changed && haveReading_) {
    state_ = SimulationState::Running;
  } else if (now - lastChange_ >= still_) {
    state_ = SimulationState::Paused;
  } else if (state_ != SimulationState::Running && state_ != SimulationState::Paused) {
    // A first reading inside a run: whether it advances is not known yet.
    state_ = SimulationState::Running;
  }
  haveReading_ = true;
  lastTime_ = simulatedSeconds;
  return state_;
}

SimulationState SimulationStateTracker::lost() {
  haveReading_ = false;
  state_ = SimulationState::Unknown;
  return state_;
}

}  // namespace quillon

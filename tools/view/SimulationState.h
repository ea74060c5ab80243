#pragma once
// What state the simulation is in, inferred from readings of its time: the
// service tells the simulated time, which is 0 while stopped and advances
// only while the simulation runs and steps.
#include <string>

namespace quillon {

enum class SimulationState { Unknown, Stopped, Running, Paused };

// "unknown", "stopped", "running", "paused".
const char* stateName(SimulationState state);

class SimulationStateTracker {
 public:
  // still: how long (wall-clock seconds) the time must stand before a run
  // counts as paused.
  explicit SimulationStateTracker(double still = 0.5) : still_(still) {}
  // One reading of the simulated time, taken at wall-clock time now (any
  // steady clock, in seconds); the state it shows.
  SimulationState reading(double simulatedSeconds, double now);
  // No reading could be taken.
  SimulationState lost();
  SimulationState state() const { return state_; }

 private:
  double still_;
  SimulationState state_ = SimulationState::Unknown;
  bool haveReading_ = false;
  double lastTime_ = 0.0;
  double lastChange_ = 0.0;
};

}  // namespace quillon

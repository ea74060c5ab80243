#pragma once
// The host program's main loop and its command interpreter.
#include <atomic>
#include <string>

#include "host/program/Plugins.h"

namespace qhost {

// Message numbers sent to plug-ins.
enum HostMessage {
  kMessageInstancePass = 269,
  kMessageSimulationAboutToStart = 285,
  kMessageSimulationEnded = 286,
  kMessageMenuItemSelected = 292,
  kMessageRefreshDialogs = 293,
  kMessageMainScriptAboutToBeCalled = 298,
};

class Session {
 public:
  Session(Plugins& plugins, bool realtime, const std::atomic<bool>& interrupted);

  // One pass of the main loop: the instance pass, a pending menu choice, 293,
  // 285 when a run begins, 298 and then a step when wantStep and the
  // simulation runs (no step when a plug-in holds the pass in its reply to
  // 298), 286 when a requested stop ends the run. True when a step was made.
  bool pass(bool wantStep);
  // Runs one command line; false when the program should quit.
  bool execute(const std::string& line);
  // Ends a run in progress (as before unloading plug-ins).
  void finish();

 private:
  void stepFor(long long steps);
  void waitFor(double seconds);
  // Sleeps until the next pass is due: ~2 ms, or less when a paced step comes sooner.
  void sleepUntil(double untilSeconds) const;

  Plugins& plugins_;
  bool realtime_;
  const std::atomic<bool>& interrupted_;
  int pendingMenuItem_ = -1;
  double nextStepAt_ = 0;  // wall-clock seconds of the next paced step
};

// Wall-clock seconds on a monotonic clock.
double monotonicSeconds();

}  // namespace qhost

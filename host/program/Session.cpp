/*
 * Turns command lines into simulator calls and drives the plug-ins through repeated passes. A pass
 * sends its messages in a fixed order, may make one simulation step, and closes the run if a stop
 * was requested. Most commands change something and then make a single pass so that plug-ins
 * notice; step, run and wait loop over passes themselves. A chosen menu item is held over until
 * the next pass, and the time of the next due step paces the loops in real-time mode.
 */
#include "host/program/Session.h"

#include <time.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "base/HostFunctionList.h"
#include "host/Control.h"

#define QHOST_DECLARE_IMPORT(result, name, params) extern "C" result name params;
QUILLON_HOST_FUNCTIONS(QHOST_DECLARE_IMPORT)
#undef QHOST_DECLARE_IMPORT

namespace qhost {

namespace {

// The longest sleep between two passes, in seconds.
const double kIdlePass = 0.002;
// Bounds a run's step count well inside long long (a tiny time step makes huge counts).
const double kMostSteps = 1e15;

void say(const std::string& text) { std::fprintf(stderr, "quillon-host: %s\n", text.c_str()); }

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The whole text must be a number: "1.5x" fails because parsing stops at the x. strtod also
// accepts "inf" and "nan", which isfinite turns away. errno is cleared first because strtod sets
// it only on error.
bool parseNumber(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text.c_str(), &end);
  return errno == 0 && *end == '\0' && std::isfinite(value);
}

// Digits only, so "-3", "+3" and "1e3" are refused before strtoll sees them; a value too large for
// long long is caught through errno.
bool parseCount(const std::string& text, long long& value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtoll(text.c_str(), &end, 10);
  return errno == 0 && *end == '\0';
}

const char* stateName(SimulationState s) {
  switch (s) {
    case SimulationState::Stopped:
      return "stopped";
    case SimulationState::Running:
      return "running";
    case SimulationState::Paused:
      return "paused";
  }
  return "?";
}

}  // namespace

double monotonicSeconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

Session::Session(Plugins& plugins, bool realtime, const std::atomic<bool>& interrupted)
    : plugins_(plugins), realtime_(realtime), interrupted_(interrupted) {}

bool Session::pass(bool wantStep) {
  plugins_.message(kMessageInstancePass);
  if (pendingMenuItem_ >= 0) {
    // Cleared before the message goes out, so one menu command gives one selection.
    int item = pendingMenuItem_;
    pendingMenuItem_ = -1;
    plugins_.message(kMessageMenuItemSelected, item);
  }
  plugins_.message(kMessageRefreshDialogs);
  if (takeRunStart()) plugins_.message(kMessageSimulationAboutToStart);
  // The conditions are tested left to right, so plug-ins are asked about a step only when one is
  // wanted and possible.
  bool stepped = false;
  // As in the simulators: 298 at the time before the step, then the step,
  // unless a plug-in holds the pass.
  if (wantStep && stepPossible() && !plugins_.message(kMessageMainScriptAboutToBeCalled))
    stepped = stepSimulation();
  // Checked after the step, so a stop requested earlier in this pass still ends the run here,
  // before the ended message is sent.
  if (stopRequested()) {
    endRun();
    plugins_.message(kMessageSimulationEnded);
  }
  std::fflush(stdout);
  return stepped;
}

// Sleeps at most kIdlePass, even when the target is far off: half a second ahead still means 2 ms.
// Callers loop, so passes and the interrupt check go on meanwhile. The cap also keeps tv_nsec well
// below one second.
void Session::sleepUntil(double until) const {
  double now = monotonicSeconds();
  double wait = std::min(kIdlePass, std::max(0.0, until - now));
  if (wait <= 0) return;
  timespec t;
  t.tv_sec = 0;
  t.tv_nsec = static_cast<long>(wait * 1e9);
  nanosleep(&t, nullptr);
}

void Session::stepFor(long long steps) {
  if (steps <= 0) {
    pass(false);
    return;
  }
  // The start call is made only when the simulation is not already running.
  if (simulationState() != SimulationState::Running && simStartSimulation() != 1) {
    say("cannot start the simulation now (a stop is pending)");
    pass(false);
    return;
  }
  long long made = 0;
  nextStepAt_ = monotonicSeconds();
  while (made < steps && !interrupted_) {
    double now = monotonicSeconds();
    bool due = !realtime_ || now >= nextStepAt_;
    if (pass(due)) {
      ++made;
      nextStepAt_ += simGetSimulationTimeStep();
      // With a 0.05 s step, a due time of 9.2 at now = 10 moves to 9.25, more than 0.5 s late, and
      // is reset to 10. A due time of 9.6 moves to 9.65 and is kept, so the next steps follow
      // without sleep until caught up.
      if (nextStepAt_ < now - 0.5) nextStepAt_ = now;  // fell far behind: do not race to catch up
      continue;
    }
    // A pass without a step may just be early or held by a plug-in, and is tried again; only
    // leaving the running state ends the loop short of the count.
    if (simulationState() != SimulationState::Running) {
      say(std::string("simulation ") + stateName(simulationState()) + " after " + std::to_string(made) + " of " +
          std::to_string(steps) + " steps");
      return;
    }
    sleepUntil(nextStepAt_);
  }
}

// Waits in wall-clock seconds and does not start a simulation, but one that is running keeps
// stepping. A wait of 0 ends before its first pass.
void Session::waitFor(double seconds) {
  double end = monotonicSeconds() + seconds;
  nextStepAt_ = monotonicSeconds();
  while (!interrupted_) {
    double now = monotonicSeconds();
    if (now >= end) break;
    bool due = !realtime_ || now >= nextStepAt_;
    if (pass(due)) {
      nextStepAt_ += simGetSimulationTimeStep();
      if (nextStepAt_ < now - 0.5) nextStepAt_ = now;
      continue;
    }
    // In a running real-time simulation the next step may come before the end of the wait, so the
    // earlier of the two is the target.
    sleepUntil(realtime_ && simulationState() == SimulationState::Running ? std::min(end, nextStepAt_) : end);
  }
}

void Session::finish() {
  if (simulationState() == SimulationState::Stopped) return;
  // The pass that follows is what ends the run and tells the plug-ins.
  simStopSimulation();
  pass(false);
}

bool Session::execute(const std::string& rawLine) {
  std::string line = trim(rawLine);
  if (line.empty() || line[0] == '#') return true;
  size_t space = line.find_first_of(" \t");
  std::string command = line.substr(0, space);
  std::string argument = space == std::string::npos ? std::string() : trim(line.substr(space + 1));
  auto needsArgument = [&](const char* what) {
    if (!argument.empty()) return true;
    say("'" + command + "' needs " + what);
    return false;
  };

  if (command == "quit") return false;
  if (command == "load") {
    if (needsArgument("a scene file")) {
      std::string error;
      if (loadScene(argument, error))
        say("scene loaded: " + argument);
      else
        say("cannot load scene: " + error);
    }
  } else if (command == "start") {
    SimulationState before = simulationState();
    int r = simStartSimulation();
    if (r == 1)
      say(before == SimulationState::Paused ? "simulation resumed" : "simulation started");
    else
      say(before == SimulationState::Running ? "simulation already running" : "cannot start now (a stop is pending)");
  } else if (command == "pause") {
    if (simPauseSimulation() == 1)
      say("simulation paused");
    else
      say("simulation not running; nothing to pause");
  } else if (command == "stop") {
    if (simStopSimulation() == 1)
      say("simulation stopping");
    else
      say("simulation already stopped");
  } else if (command == "step" || command == "run") {
    long long steps = 0;
    double seconds = 0;
    if (command == "step" && !parseCount(argument, steps)) {
      say("'step' needs a whole number of steps, not '" + argument + "'");
    } else if (command == "run" && (!parseNumber(argument, seconds) || seconds < 0)) {
      say("'run' needs a number of simulated seconds, not '" + argument + "'");
    } else {
      // Rounds to whole steps: with a 0.05 s step, 1 second gives 20 steps and 0.12 gives 2. For
      // "step" it stays 0 and passes the limit below.
      double wanted = command == "run" ? std::round(seconds / simGetSimulationTimeStep()) : 0;
      // Written as a negated "less than" so that NaN is refused as well as infinity, before the
      // conversion to an integer.
      if (!(wanted < kMostSteps)) {
        say("'run' asks for more than " + std::to_string(static_cast<long long>(kMostSteps)) + " steps");
      } else {
        if (command == "run") steps = static_cast<long long>(wanted);
        stepFor(steps);
        return true;
      }
    }
  } else if (command == "wait") {
    double seconds = 0;
    if (!parseNumber(argument, seconds) || seconds < 0) {
      say("'wait' needs a number of seconds, not '" + argument + "'");
    } else {
      waitFor(seconds);
      return true;
    }
  } else if (command == "menu") {
    if (needsArgument("a menu item label")) {
      std::string error;
      int item = menuItemByLabel(argument, error);
      if (item >= 0)
        pendingMenuItem_ = item;
      else
        say(error);
    }
  } else if (command == "answer" || command == "cancel") {
    int dialog = command == "answer" ? answerDialog(argument) : cancelDialog();
    if (dialog < 0) say("no dialog is open");
  } else if (command == "timestep") {
    double seconds = 0;
    std::string error;
    if (!parseNumber(argument, seconds))
      say("'timestep' needs a number of seconds, not '" + argument + "'");
    else if (!setTimeStep(seconds, error))
      say(error);
  } else if (command == "objects") {
    std::cerr << sceneTree() << std::flush;
  } else if (command == "tubes") {
    say("tube ends open: " + std::to_string(openTubeEnds()));
  } else {
    say("unknown command '" + command + "' (commands: load start pause stop step run menu answer cancel timestep wait objects tubes quit)");
  }
  // Reached by rejected commands too; step, run and wait return earlier once they have made their
  // own passes.
  pass(false);
  return true;
}

}  // namespace qhost

#pragma once
// The host library's own control interface, used by the quillon-host program
// and by tests; plug-ins use only the C API. Nothing in it is thread-safe:
// a host program calls it on its simulation thread.
#include <cstddef>
#include <string>

#define QHOST_API __attribute__((visibility("default")))

namespace qhost {

enum class SimulationState { Stopped, Running, Paused };

QHOST_API SimulationState simulationState();
// True once after a run was started from the stopped state: message 285 is due now.
QHOST_API bool takeRunStart();
// A stop was requested and the run has not ended yet.
QHOST_API bool stopRequested();
// Ends the run: scene back to its state at the run's start, time 0, stopped. Message 286 is due.
QHOST_API void endRun();
// Running and no stop pending: a step can be made (message 298 is due before it).
QHOST_API bool stepPossible();
// One simulation step (joints, sensor models, time); false unless running and no stop is pending.
QHOST_API bool stepSimulation();
QHOST_API long long stepCount();

// Loads a scene file (only while stopped); false with a message.
QHOST_API bool loadScene(const std::string& path, std::string& error);
// Changes the time step (only while stopped, a finite value > 0); false with a message.
QHOST_API bool setTimeStep(double seconds, std::string& error);
// The program version reported as integer parameter 1.
QHOST_API void setProgramVersion(int version);

// The handle of the first enabled menu item with that label; -1 when none (error says why).
QHOST_API int menuItemByLabel(const std::string& label, std::string& error);
// Closes the most recently opened dialog that is still open: OK with the input, or cancelled.
// Returns its handle, -1 when no dialog is open.
QHOST_API int answerDialog(const std::string& input);
QHOST_API int cancelDialog();

// Buffers handed out and not yet released with simReleaseBuffer.
QHOST_API std::size_t outstandingBuffers();
// The object tree, one line per object: handle, type number, name, parent handle,
// indented by two blanks per level.
QHOST_API std::string sceneTree();
// Back to a fresh host: empty scene, stopped, default time step, no menu, dialogs or tubes.
QHOST_API void resetHost();
// Tube ends open, the sensor models' and the plug-ins'.
QHOST_API std::size_t openTubeEnds();

// The simulator this library stands in for: "vrep-3.6", "coppeliasim-4.4" or "coppeliasim-4.6".
QHOST_API const char* profileName();
// The calling thread is the host's UI thread (it starts and ends the plug-ins
// loaded at start-up) / its simulation thread (it sends every message). Once
// both are named, a call from any other thread fails with a report; a 4.6
// host also fails, without a report, the calls made on its UI thread that
// need the simulation thread (all but reading a parameter and logging).
QHOST_API void setUiThread();
QHOST_API void setSimulationThread();

}  // namespace qhost

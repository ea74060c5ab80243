#pragma once
// The tube-fed components own the tube their spawn opened for them: the
// sensor model keeps writing into an open tube, so one left open when its
// component goes fills the host's memory and costs it time at every step.
namespace quillon {

// Closes the tube and sets the handle to -1; does nothing for a negative
// handle. Off the host's message thread (a component ending at the manager's
// shutdown, at unload) the host may not be called: the tube is left to the
// host, which ends with it.
void closeTube(int& tubeHandle);

}  // namespace quillon

#pragma once
// The thread the host sends its messages on. Hosts start a plug-in on one
// thread (their UI thread) and message it on another (the simulation
// thread); the host API may be called only on the latter, so work that may
// also run elsewhere (a component ending at the manager's shutdown, on the
// runner's thread) asks before calling the host.
namespace quillon {

// Notes the calling thread as the host's message thread.
void noteHostThread();
// True on the host's message thread, and before the host's first message
// (when no other thread can have been told apart yet).
bool onHostThread();

}  // namespace quillon

#pragma once
// Releases, away from the host thread, what the holder dropped because it did
// not answer. Freeing a synchronised component's context calls the component
// (onShutdown at the context's stop, detach_context at its removal), and each
// of these calls to a stopped or hung process waits for the call time-out:
// made on the host thread they would hold the simulation once more per call.
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quillon {

class AsideRelease {
 public:
  AsideRelease() = default;
  ~AsideRelease();
  AsideRelease(const AsideRelease&) = delete;
  AsideRelease& operator=(const AsideRelease&) = delete;

  // Runs release, and destroys it with what it captured, on a thread of its
  // own (on this one when no thread can be had). release must not throw.
  void put(std::function<void()> release);
  // Waits for every release put so far: before the manager shuts down.
  void finish();

 private:
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

}  // namespace quillon

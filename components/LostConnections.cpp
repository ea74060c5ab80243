/*
 * Runs each lost connection's disconnection on a detached thread, so that the writing thread never
 * waits for it. The ids in underWay_, guarded by mutex_, both keep a connection from being dropped
 * twice at once and tell finish() what it must still wait for.
 */
#include "components/LostConnections.h"

#include <algorithm>
#include <chrono>
#include <exception>

namespace quillon {

LostConnections::~LostConnections() { finish(); }

LostConnections::Writing::Writing(LostConnections& lost) : lost_(lost) {
  lost_.writer_.store(std::this_thread::get_id());
}

LostConnections::Writing::~Writing() { lost_.writer_.store(std::thread::id()); }

bool LostConnections::onWritingThread() const { return writer_.load() == std::this_thread::get_id(); }

void LostConnections::drop(const std::string& id, std::function<bool()> stalled,
                           std::function<void()> disconnect) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (finished_ || std::find(underWay_.begin(), underWay_.end(), id) != underWay_.end()) return;
    // Recorded before the thread starts, so a finish() that comes in between already waits for it.
    underWay_.push_back(id);
  }
  try {
    std::thread([this, id, stalled, disconnect] { run(id, stalled, disconnect); }).detach();
  } catch (const std::exception&) {
    // No thread to be had: the next write that finds it lost tries again.
    std::lock_guard<std::mutex> guard(mutex_);
    underWay_.erase(std::find(underWay_.begin(), underWay_.end(), id));
  }
}

void LostConnections::run(const std::string& id, const std::function<bool()>& stalled,
                          const std::function<void()>& disconnect) {
  // Runs without the mutex, so a slow disconnection does not block drop() for other connections.
  if (waitStalled(stalled)) disconnect();
  std::lock_guard<std::mutex> guard(mutex_);
  underWay_.erase(std::find(underWay_.begin(), underWay_.end(), id));
  // Notified with the mutex still held: finish() cannot return, and the object cannot be
  // destroyed, until this thread has let go of it.
  changed_.notify_all();
}

void LostConnections::finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  finished_ = true;
  changed_.notify_all();
  changed_.wait(lock, [this] { return underWay_.empty(); });
}

bool LostConnections::waitStalled(const std::function<bool()>& stalled) {
  while (stalled()) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (changed_.wait_for(lock, std::chrono::seconds(1), [this] { return finished_; })) return false;
  }
  std::lock_guard<std::mutex> guard(mutex_);
  // finish() may have been called while stalled() was running; the disconnection is then skipped.
  return !finished_;
}

}  // namespace quillon

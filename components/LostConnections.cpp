#include "components/LostConnections.h"

#include <chrono>
#include <exception>
#include <utility>

namespace quillon {

LostConnections::~LostConnections() { finish(); }

LostConnections::Writing::Writing(LostConnections& lost) : lost_(lost) {
  lost_.writer_.store(std::this_thread::get_id());
}

LostConnections::Writing::~Writing() { lost_.writer_.store(std::thread::id()); }

bool LostConnections::onWritingThread() const { return writer_.load() == std::this_thread::get_id(); }

void LostConnections::drop(const std::string& id, std::function<bool()> stalled,
                           std::function<void()> disconnect) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (finished_) return;
  for (auto it = drops_.begin(); it != drops_.end();) {
    if (!it->done->load()) {
      if (it->id == id) return;
      ++it;
      continue;
    }
    it->thread.join();
    it = drops_.erase(it);
  }
  Drop drop{id, std::make_shared<std::atomic<bool>>(false), std::thread()};
  try {
    std::shared_ptr<std::atomic<bool>> done = drop.done;
    drop.thread = std::thread([this, stalled, disconnect, done] {
      if (waitStalled(stalled)) disconnect();
      done->store(true);
    });
  } catch (const std::exception&) {
    // No thread to be had: the writer waits for this one.
    disconnect();
    return;
  }
  drops_.push_back(std::move(drop));
}

void LostConnections::finish() {
  std::vector<Drop> drops;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    finished_ = true;
    drops.swap(drops_);
  }
  finishing_.notify_all();
  for (Drop& drop : drops) drop.thread.join();
}

bool LostConnections::waitStalled(const std::function<bool()>& stalled) {
  while (stalled()) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (finishing_.wait_for(lock, std::chrono::seconds(1), [this] { return finished_; })) return false;
  }
  std::lock_guard<std::mutex> guard(mutex_);
  return !finished_;
}

}  // namespace quillon

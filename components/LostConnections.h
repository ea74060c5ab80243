#pragma once
// The lost connections of one output port, let go away from the thread that
// writes its samples. An OutPort disconnects each connection its write found
// lost, at the end of that write and on the writing thread, and the
// disconnection tells the reader first: a reader whose process is stopped or
// hung answers only after the call time-out, so the simulator's thread would
// wait that long once per connection of such a reader. Nor is the connection
// let go while its reader is stalled: the middleware (1.1.2) deletes a
// connection under the lock its writes take, and waits there for the push
// to the reader that is under way, another call time-out.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillon {

class LostConnections {
 public:
  LostConnections() = default;
  // Waits for the disconnections under way.
  ~LostConnections();
  LostConnections(const LostConnections&) = delete;
  LostConnections& operator=(const LostConnections&) = delete;

  // Marks the calling thread as the port's writer while it lives.
  class Writing {
   public:
    explicit Writing(LostConnections& lost);
    ~Writing();
    Writing(const Writing&) = delete;
    Writing& operator=(const Writing&) = delete;

   private:
    LostConnections& lost_;
  };

  // Whether the calling thread is inside the port's write.
  bool onWritingThread() const;
  // On a thread of its own, unless one for the connector id is under way
  // already (the port's next writes find the connection lost again until it
  // is gone): waits while stalled() (its reader takes calls and does not
  // answer them), asking again every second, then runs disconnect. Neither
  // may throw.
  void drop(const std::string& id, std::function<bool()> stalled, std::function<void()> disconnect);
  // Ends the waits and waits for the disconnections under way.
  void finish();

 private:
  // Waits while stalled(); false when finish() ended the wait.
  bool waitStalled(const std::function<bool()>& stalled);
  // Runs on each drop's own thread, which is detached: finish() waits for
  // the count of those still running instead of joining them.
  void run(const std::string& id, const std::function<bool()>& stalled, const std::function<void()>& disconnect);

  std::atomic<std::thread::id> writer_{std::thread::id()};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool finished_ = false;
  std::vector<std::string> underWay_;
};

}  // namespace quillon

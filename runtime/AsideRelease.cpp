/*
 * Runs each release on its own thread and keeps the threads in a mutex-guarded list until finish()
 * joins them.
 */
#include "runtime/AsideRelease.h"

#include <exception>
#include <memory>

namespace quillon {

AsideRelease::~AsideRelease() { finish(); }

void AsideRelease::put(std::function<void()> release) {
  // What release holds is also let go of on that thread.
  auto task = std::make_shared<std::function<void()>>(std::move(release));
  std::lock_guard<std::mutex> guard(mutex_);
  try {
    threads_.emplace_back([task] {
      (*task)();
      *task = nullptr;
    });
  } catch (const std::exception&) {
    (*task)();
    *task = nullptr;
  }
}

void AsideRelease::finish() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Taking the list out lets the joins run without the mutex, so put() isn't blocked meanwhile.
    threads.swap(threads_);
  }
  for (std::thread& thread : threads) thread.join();
}

}  // namespace quillon

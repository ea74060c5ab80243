/*
 * Remembers one thread's id and compares callers with it.
 */
#include "base/HostThread.h"

#include <atomic>
#include <thread>

namespace quillon {

namespace {
std::atomic<bool> known(false);
std::atomic<std::thread::id> messageThread;
}  // namespace

void noteHostThread() {
  // Stored before the flag, so whoever sees known true reads a noted id.
  messageThread.store(std::this_thread::get_id());
  known.store(true);
}

bool onHostThread() { return !known.load() || messageThread.load() == std::this_thread::get_id(); }

}  // namespace quillon

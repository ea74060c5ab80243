/*
 * Two maps are kept in step here: one from a handle to its end and queue, one from header and name
 * to the handles open there. Opening and closing an end edit both. A write follows the iterator
 * stored in the end to its tube and copies the message into the other ends' queues, where a read
 * takes it out.
 */
#include "host/Tubes.h"

#include <algorithm>

namespace qhost {

constexpr std::size_t Tubes::kMaxQueuedBytes;
constexpr int Tubes::kMaxQueuedMessages;

int Tubes::open(int header, const std::string& name, int readBufferSize) {
  End end;
  // A size of 0 or less becomes 1 and 10000 becomes 4096, so a queue can hold at least one
  // message.
  end.capacity = static_cast<std::size_t>(std::max(1, std::min(readBufferSize, kMaxQueuedMessages)));
  int handle = next_++;
  end.tube = tubes_.emplace(TubeKey(header, name), std::vector<int>()).first;
  end.tube->second.push_back(handle);
  ends_.emplace(handle, std::move(end));
  return handle;
}

bool Tubes::close(int handle) {
  auto it = ends_.find(handle);
  if (it == ends_.end()) return false;
  std::vector<int>& tube = it->second.tube->second;
  tube.erase(std::find(tube.begin(), tube.end(), handle));
  if (tube.empty()) tubes_.erase(it->second.tube);
  ends_.erase(it);
  return true;
}

bool Tubes::isOpen(int handle) const { return ends_.count(handle) != 0; }

bool Tubes::write(int handle, const char* data, std::size_t size) {
  auto from = ends_.find(handle);
  if (from == ends_.end()) return false;
  for (int other : from->second.tube->second) {
    if (other == handle) continue;
    End& to = ends_.find(other)->second;
    to.queue.emplace_back(data, data + size);
    to.bytes += size;
    // The byte limit trims only while more than one message waits, so the newest survives: a
    // single 9 MiB message stays queued.
    while (to.queue.size() > to.capacity || (to.bytes > kMaxQueuedBytes && to.queue.size() > 1)) {
      to.bytes -= to.queue.front().size();
      to.queue.pop_front();
    }
  }
  return true;
}

bool Tubes::read(int handle, std::vector<char>& message) {
  auto it = ends_.find(handle);
  if (it == ends_.end() || it->second.queue.empty()) return false;
  message.swap(it->second.queue.front());
  it->second.bytes -= message.size();
  it->second.queue.pop_front();
  return true;
}

std::size_t Tubes::waiting(int handle) const {
  auto it = ends_.find(handle);
  return it == ends_.end() ? 0 : it->second.queue.size();
}

}  // namespace qhost

/*
 * Passes byte messages between ends kept in one map by handle. write copies into the queue of each
 * other end with the same header and name and trims the oldest there; read takes from its own
 * end's queue. Both keep bytes equal to the summed sizes in the queue, on which the size bound
 * rests.
 */
#include "host/Tubes.h"

#include <algorithm>

namespace qhost {

// Before C++17 these definitions are required, because std::min takes kMaxQueuedMessages by
// reference.
constexpr std::size_t Tubes::kMaxQueuedBytes;
constexpr int Tubes::kMaxQueuedMessages;

int Tubes::open(int header, const std::string& name, int readBufferSize) {
  End end;
  end.header = header;
  end.name = name;
  end.capacity = static_cast<std::size_t>(std::max(1, std::min(readBufferSize, kMaxQueuedMessages)));
  int handle = next_++;
  ends_.emplace(handle, std::move(end));
  return handle;
}

void Tubes::close(int handle) { ends_.erase(handle); }

bool Tubes::isOpen(int handle) const { return ends_.count(handle) != 0; }

bool Tubes::write(int handle, const char* data, std::size_t size) {
  auto from = ends_.find(handle);
  if (from == ends_.end()) return false;
  for (auto& entry : ends_) {
    End& to = entry.second;
    if (entry.first == handle || to.header != from->second.header || to.name != from->second.name) continue;
    to.queue.emplace_back(data, data + size);
    to.bytes += size;
    // The newest message survives even if it alone exceeds the byte bound: capacity is at least 1
    // and the byte test needs a second message.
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

#pragma once
// Tubes: named message channels between two or more ends. A message written at
// one end is queued at every other open end of the same header and name; a
// write with no other end open is dropped. Queues are bounded: beyond the end's
// read buffer size (in messages) or 8 MiB, the oldest messages are dropped.
#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace qhost {

class Tubes {
 public:
  static constexpr std::size_t kMaxQueuedBytes = 8u << 20;
  static constexpr int kMaxQueuedMessages = 4096;

  // Opens one end; returns its handle (0 or more).
  int open(int header, const std::string& name, int readBufferSize);
  void close(int handle);
  bool isOpen(int handle) const;
  // Queues a copy at every other open end; false for an unknown handle.
  bool write(int handle, const char* data, std::size_t size);
  // Takes the oldest waiting message; false when none waits or the handle is unknown.
  bool read(int handle, std::vector<char>& message);
  std::size_t waiting(int handle) const;

 private:
  struct End {
    int header = 0;
    std::string name;
    std::size_t capacity = 1;
    std::deque<std::vector<char>> queue;
    std::size_t bytes = 0;
  };
  std::map<int, End> ends_;
  int next_ = 0;
};

}  // namespace qhost

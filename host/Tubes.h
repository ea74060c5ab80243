#pragma once
// Tubes: named message channels between two or more ends. A message written at
// one end is queued at every other open end of the same header and name; a
// write with no other end open is dropped. Queues are bounded: beyond the end's
// read buffer size (in messages) or 8 MiB, the oldest messages are dropped.
// A write reaches the ends of its tube directly, whatever the number of other
// tubes open.
#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qhost {

class Tubes {
 public:
  static constexpr std::size_t kMaxQueuedBytes = 8u << 20;
  static constexpr int kMaxQueuedMessages = 4096;

  // Opens one end; returns its handle (0 or more).
  int open(int header, const std::string& name, int readBufferSize);
  // False for an unknown (or closed) handle.
  bool close(int handle);
  bool isOpen(int handle) const;
  std::size_t openEnds() const { return ends_.size(); }
  // Queues a copy at every other open end; false for an unknown handle.
  bool write(int handle, const char* data, std::size_t size);
  // Takes the oldest waiting message; false when none waits or the handle is unknown.
  bool read(int handle, std::vector<char>& message);
  std::size_t waiting(int handle) const;

 private:
  typedef std::pair<int, std::string> TubeKey;  // header, name
  // Every tube with an open end: the handles of its open ends.
  typedef std::map<TubeKey, std::vector<int>> TubeMap;
  struct End {
    TubeMap::iterator tube;
    std::size_t capacity = 1;
    std::deque<std::vector<char>> queue;
    std::size_t bytes = 0;
  };
  std::map<int, End> ends_;
  TubeMap tubes_;
  int next_ = 0;
};

}  // namespace qhost

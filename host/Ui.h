#pragma once
// What the host shows a user: the module menu, dialogs, and the buffers it
// hands to callers (tracked so that a release of a foreign pointer is refused).
#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

namespace qhost {

struct MenuItem {
  int handle = -1;
  std::string heading;
  std::string label;
  int state = 0;  // bit 0: enabled
};

struct Dialog {
  int handle = -1;
  std::string title;
  std::string text;
  int type = 0;
  std::string input;
  int result = 0;  // 0 open, 1 OK, 2 cancel
};

class Menu {
 public:
  // Adds count items under the heading; their handles go to handles[0..count-1].
  void add(const std::string& heading, int count, int* handles);
  MenuItem* item(int handle);
  // The first item with that label; null when none.
  const MenuItem* findByLabel(const std::string& label) const;
  const std::vector<MenuItem>& items() const { return items_; }

 private:
  std::vector<MenuItem> items_;
};

class Dialogs {
 public:
  int open(const std::string& title, const std::string& text, int type, const std::string& initialText);
  Dialog* find(int handle);
  // Closes the most recently opened dialog that is still open with result 1 and
  // the given input (ok) or with result 2; returns its handle, -1 when none is open.
  int closeNewest(bool ok, const std::string& input);

 private:
  std::vector<Dialog> dialogs_;
};

class BufferRegistry {
 public:
  BufferRegistry() = default;
  BufferRegistry(const BufferRegistry&) = delete;
  BufferRegistry& operator=(const BufferRegistry&) = delete;
  ~BufferRegistry();
  // A new buffer of at least one byte (so that even empty results are real, releasable buffers).
  char* allocate(std::size_t bytes);
  // Frees a buffer this registry handed out; false for any other pointer.
  bool release(char* buffer);
  std::size_t outstanding() const { return live_.size(); }

 private:
  std::unordered_set<char*> live_;
};

}  // namespace qhost

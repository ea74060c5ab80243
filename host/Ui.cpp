/*
 * Keeps menu items and dialogs in vectors whose index is the handle, and handed-out buffers in a
 * set of live pointers. Items and dialogs are not removed, so handles stay valid and a closed
 * dialog can still be asked for its result and input. Pointers from item, findByLabel and find can
 * dangle once a later add or open grows the vector.
 */
#include "host/Ui.h"

namespace qhost {

void Menu::add(const std::string& heading, int count, int* handles) {
  for (int i = 0; i < count; ++i) {
    MenuItem item;
    item.handle = static_cast<int>(items_.size());
    item.heading = heading;
    items_.push_back(item);
    handles[i] = item.handle;
  }
}

MenuItem* Menu::item(int handle) {
  if (handle < 0 || static_cast<std::size_t>(handle) >= items_.size()) return nullptr;
  return &items_[static_cast<std::size_t>(handle)];
}

const MenuItem* Menu::findByLabel(const std::string& label) const {
  for (const MenuItem& i : items_)
    if (i.label == label) return &i;
  return nullptr;
}

int Dialogs::open(const std::string& title, const std::string& text, int type, const std::string& initialText) {
  Dialog d;
  d.handle = static_cast<int>(dialogs_.size());
  d.title = title;
  d.text = text;
  d.type = type;
  d.input = initialText;
  dialogs_.push_back(d);
  return d.handle;
}

Dialog* Dialogs::find(int handle) {
  if (handle < 0 || static_cast<std::size_t>(handle) >= dialogs_.size()) return nullptr;
  return &dialogs_[static_cast<std::size_t>(handle)];
}

int Dialogs::closeNewest(bool ok, const std::string& input) {
  for (auto it = dialogs_.rbegin(); it != dialogs_.rend(); ++it) {
    if (it->result != 0) continue;
    it->result = ok ? 1 : 2;
    // Cancelling leaves input as it was, such as the initial text.
    if (ok) it->input = input;
    return it->handle;
  }
  return -1;
}

BufferRegistry::~BufferRegistry() {
  for (char* b : live_) delete[] b;
}

char* BufferRegistry::allocate(std::size_t bytes) {
  // The trailing () zero-fills the buffer.
  char* b = new char[bytes == 0 ? 1 : bytes]();
  live_.insert(b);
  return b;
}

bool BufferRegistry::release(char* buffer) {
  // Looked up before deleting, so an unknown pointer, null included, is refused without touching
  // its memory.
  auto it = live_.find(buffer);
  if (it == live_.end()) return false;
  live_.erase(it);
  delete[] buffer;
  return true;
}

}  // namespace qhost

#pragma once
// Status lines go to standard output and are flushed at once, so that they
// interleave with the host's own output in the order they were produced.
#include <sstream>
#include <string>

namespace quillon {

// Prints the text followed by a line end.
void printLine(const std::string& text);
// Prints the parts, formatted as a stream formats them, as one line.
template <class First, class Second, class... Rest>
void printLine(const First& first, const Second& second, const Rest&... rest) {
  std::ostringstream line;
  line << first << second;
  using expand = int[];
  (void)expand{0, ((void)(line << rest), 0)...};
  printLine(line.str());
}
// Prints the text as it is (texts that carry their own line end).
void printText(const std::string& text);

}  // namespace quillon

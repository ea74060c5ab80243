#pragma once
// Status lines go to standard output and are flushed at once, so that they
// interleave with the host's own output in the order they were produced.
#include <string>

namespace quillon {

// Prints the text followed by a line end.
void printLine(const std::string& text);
// Prints the text as it is (texts that carry their own line end).
void printText(const std::string& text);

}  // namespace quillon

#pragma once
// Checks on the status lines a host process printed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace outputorder {

// Success when the lines appear in out in this order, each as a whole line
// end included (other lines may lie between).
inline ::testing::AssertionResult inOrder(const std::string& out, const std::vector<std::string>& lines) {
  std::string::size_type at = 0;
  for (const std::string& line : lines) {
    std::string::size_type found = out.find(line + "\n", at);
    if (found == std::string::npos)
      return ::testing::AssertionFailure() << "missing (in order): \"" << line << "\" in\n" << out;
    at = found + line.size() + 1;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace outputorder

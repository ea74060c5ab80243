#include "tools/ArgumentNumbers.h"

#include <cmath>
#include <cstdlib>

namespace quillon {

bool parseNumber(const std::string& text, double& value) {
  if (text.empty()) return false;
  // Too large a number reads as infinity; one too small to tell from 0 is 0.
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return *end == '\0' && std::isfinite(value);
}

bool parseWholeNumber(const std::string& text, double lowest, double& value) {
  return parseNumber(text, value) && value >= lowest && value <= 1e9 && value == std::floor(value);
}

}  // namespace quillon

#include "tools/ArgumentNumbers.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace quillon {

namespace {

size_t digitsFrom(const std::string& text, size_t at) {
  size_t end = at;
  while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) != 0) ++end;
  return end - at;
}

// Sign, digits with at most one point, an optional exponent: the decimal
// form alone, so that strtod's hexadecimal ("0x10"), its leading blanks and
// its words ("inf") are refused.
bool decimalForm(const std::string& text) {
  size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  size_t whole = digitsFrom(text, at);
  at += whole;
  size_t fraction = 0;
  if (at < text.size() && text[at] == '.') {
    fraction = digitsFrom(text, at + 1);
    at += 1 + fraction;
  }
  if (whole + fraction == 0) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    size_t exponent = digitsFrom(text, at);
    if (exponent == 0) return false;
    at += exponent;
  }
  return at == text.size();
}

}  // namespace

bool parseNumber(const std::string& text, double& value) {
  if (!decimalForm(text)) return false;
  // Too large a number reads as infinity; one too small to tell from 0 is 0.
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return *end == '\0' && std::isfinite(value);
}

bool parseWholeNumber(const std::string& text, double lowest, double& value) {
  return parseNumber(text, value) && value >= lowest && value <= 1e9 && value == std::floor(value);
}

}  // namespace quillon

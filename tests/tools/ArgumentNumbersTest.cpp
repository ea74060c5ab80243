// Numbers on the tools' command lines: what reads as one, and what does not.
#include <gtest/gtest.h>

#include <string>

#include "tools/ArgumentNumbers.h"

namespace {

TEST(ArgumentNumbers, FiniteNumbersOnly) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  // Underflow and overflow differ: 1e-400 reads as 0 and is accepted, while 1e400 is refused like
  // a written "inf". A trailing blank is refused too.
  const Case cases[] = {
      {"2.5", true, 2.5},   {"-3", true, -3},    {"1e3", true, 1000}, {"1e-400", true, 0},
      {"", false, 0},       {"1x", false, 0},    {"x", false, 0},     {"1 ", false, 0},
      {"inf", false, 0},    {"nan", false, 0},   {"1e400", false, 0}, {"-1e400", false, 0},
  };
  for (const Case& c : cases) {
    // No case expects -7, so a parser that reports success without storing a value is caught.
    double value = -7;
    EXPECT_EQ(c.ok, quillon::parseNumber(c.text, value)) << "'" << c.text << "'";
    if (c.ok) {
      EXPECT_EQ(c.value, value) << c.text;
    }
  }
}

TEST(ArgumentNumbers, WholeNumbersWithinBounds) {
  struct Case {
    const char* text;
    double lowest;
    bool ok;
  };
  // Both bounds are inclusive: "0" passes from 0 but not from 1, and 1e9 passes where 1000000001
  // fails. "4.0" counts as whole.
  const Case cases[] = {
      {"1", 1, true},    {"0", 0, true},   {"0", 1, false},    {"1e9", 1, true}, {"1000000001", 1, false},
      {"2.5", 1, false}, {"-1", 0, false}, {"4.0", 1, true},   {"", 0, false},   {"nan", 0, false},
  };
  for (const Case& c : cases) {
    double value = 0;
    EXPECT_EQ(c.ok, quillon::parseWholeNumber(c.text, c.lowest, value)) << "'" << c.text << "' from " << c.lowest;
  }
}

}  // namespace

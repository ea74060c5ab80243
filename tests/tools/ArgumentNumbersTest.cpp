// Numbers on the tools' command lines: what reads as one, and what does not.
#include <gtest/gtest.h>

#include <string>

#include "tools/ArgumentNumbers.h"
#include "tools/NameServerAddress.h"

namespace {

TEST(ArgumentNumbers, FiniteNumbersOnly) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  // Overflow is refused (1e400) but underflow is taken as zero (1e-400). Hex, inf, nan and a
  // leading blank are refused too, although strtod would read them.
  const Case cases[] = {
      {"2.5", true, 2.5},   {"-3", true, -3},    {"1e3", true, 1000}, {"1e-400", true, 0},
      {"", false, 0},       {"1x", false, 0},    {"x", false, 0},     {"1 ", false, 0},
      {"inf", false, 0},    {"nan", false, 0},   {"1e400", false, 0}, {"-1e400", false, 0},
      {".5", true, 0.5},    {"5.", true, 5},     {"+2", true, 2},     {"1E2", true, 100},
      {"0x10", false, 0},   {"0X1p4", false, 0}, {" 1", false, 0},    {".", false, 0},
      {"-", false, 0},      {"1e", false, 0},    {"1e+", false, 0},   {"e5", false, 0},
      {"1.2.3", false, 0},  {"--1", false, 0},   {"infinity", false, 0},
  };
  for (const Case& c : cases) {
    // None of the expected values is -7, so a parser that returns true without writing its result
    // is caught.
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
  // The lower bound is inclusive: 0 passes from 0 and fails from 1. At the top 1e9 passes and
  // 1000000001 does not. The value must be whole, not its spelling, so 4.0 and 1e9 pass while 2.5
  // fails.
  const Case cases[] = {
      {"1", 1, true},    {"0", 0, true},   {"0", 1, false},    {"1e9", 1, true}, {"1000000001", 1, false},
      {"2.5", 1, false}, {"-1", 0, false}, {"4.0", 1, true},   {"", 0, false},   {"nan", 0, false},
      {"0x10", 0, false},
  };
  for (const Case& c : cases) {
    double value = 0;
    EXPECT_EQ(c.ok, quillon::parseWholeNumber(c.text, c.lowest, value)) << "'" << c.text << "' from " << c.lowest;
  }
}

TEST(NameServerAddress, HostWithAnOptionalPort) {
  struct Case {
    const char* text;
    bool ok;
  };
  // A colon promises a port from 1 to 65535, so an empty one is refused rather than ignored.
  // Leading zeros do not help: ns:0000002809 fails though its value is in range. Colons inside a
  // host need brackets, as in [::1]:2809.
  const Case cases[] = {
      {"localhost", true},    {"127.0.0.1:2809", true}, {"ns:1", true},      {"ns:65535", true},
      {"[::1]", true},        {"[::1]:2809", true},     {"", false},         {"127.0.0.1:", false},
      {":2809", false},       {"ns:0", false},          {"ns:65536", false}, {"ns:28x9", false},
      {"ns:+2809", false},    {"ns: 2809", false},      {"ns:2809:1", false}, {"[::1]:", false},
      {"[]:2809", false},     {"[::1", false},          {"[::1]x", false},   {"n s:1", false},
      {"ns/x:1", false},      {"ns:0000002809", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.ok, quillon::validNameServerAddress(c.text)) << "'" << c.text << "'";
}

}  // namespace

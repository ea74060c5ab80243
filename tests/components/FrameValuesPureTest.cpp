/*
 * Checks the conversions between raw host values and component values: simulation time to seconds
 * and nanoseconds, handle text to an integer, and tube bytes to floats. They are plain functions
 * called directly, with no host, manager or component, and the cases concentrate on rounding,
 * malformed text, alignment and odd sizes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "components/TimeStamp.h"
#include "components/TubeMessage.h"

namespace {

struct TimeCase {
  float time;
  unsigned int sec;
  unsigned int nsec;
};

// Floats near 1e8 lie 8 apart, so 100000001 cannot be represented and 0.1f gives 100000000.
TEST(TimeStampFromSimulationTime, SinglePrecisionDecidesTheLastDigits) {
  const TimeCase cases[] = {
      {0.5f, 0, 500000000}, {1.25f, 1, 250000000}, {2.0f, 2, 0},
      {0.1f, 0, 100000000},  // double precision would give 100000001
      {3.3f, 3, 299999936},  // double precision would give 299999952
      {0.0f, 0, 0},
  };
  for (const TimeCase& c : cases) {
    const quillon::SimTime t = quillon::timeStampFromSimulationTime(c.time);
    EXPECT_EQ(c.sec, t.sec) << c.time;
    EXPECT_EQ(c.nsec, t.nsec) << c.time;
  }
}

struct HandleCase {
  const char* text;
  bool ok;
  int handle;
};

TEST(ReadHandleText, ReadsLikeATextStream) {
  const HandleCase cases[] = {
      {"23", true, 23},     {"   23", true, 23}, {"-5", true, -5},   {"+7", true, 7},
      {"12abc", true, 12},  {"\t4 9", true, 4},  {"abc", false, -1}, {"", false, -1},
      {"   ", false, -1},   {"99999999999", false, -1},
  };
  for (const HandleCase& c : cases) {
    // The odd starting value shows that failure writes -1 to the handle. A number too large for
    // int fails as well and is not clamped.
    int handle = 1234;
    EXPECT_EQ(c.ok, quillon::readHandleText(c.text, handle)) << '"' << c.text << '"';
    EXPECT_EQ(c.handle, handle) << '"' << c.text << '"';
  }
}

TEST(ReadFloatAt, ReadsUnalignedBytes) {
  unsigned char buffer[9] = {};
  const float value = -2.25f;
  std::memcpy(buffer + 1, &value, sizeof value);
  EXPECT_EQ(-2.25f, quillon::readFloatAt(buffer + 1));
}

TEST(ReadVector3Message, AcceptsThreeWholeFloatsOnly) {
  unsigned char buffer[1 + 16] = {};
  const float xyz[4] = {1.5f, -2.25f, 9.80665f, 42.0f};
  unsigned char* message = buffer + 1;  // deliberately misaligned
  std::memcpy(message, xyz, sizeof xyz);

  // Whole floats count, and leftover bytes are ignored: 12 to 15 bytes all divide down to three.
  for (int size = 12; size <= 15; ++size) {
    double values[3] = {0, 0, 0};
    ASSERT_TRUE(quillon::readVector3Message(message, size, values)) << size;
    EXPECT_EQ(1.5, values[0]);
    EXPECT_EQ(-2.25, values[1]);
    EXPECT_EQ(9.806650161743164, values[2]);
  }
  const int rejected[] = {16, 8, 0, 11, -4};
  for (int size : rejected) {
    double values[3] = {7, 7, 7};
    EXPECT_FALSE(quillon::readVector3Message(message, size, values)) << size;
    // A rejected message leaves the output untouched.
    EXPECT_EQ(7, values[0]);
  }
  double values[3];
  EXPECT_FALSE(quillon::readVector3Message(nullptr, 12, values));
}

TEST(TubeFloatCount, DropsTheRemainder) {
  EXPECT_EQ(4, quillon::tubeFloatCount(16));
  EXPECT_EQ(3, quillon::tubeFloatCount(15));
  EXPECT_EQ(2, quillon::tubeFloatCount(8));
  EXPECT_EQ(0, quillon::tubeFloatCount(0));
}

}  // namespace

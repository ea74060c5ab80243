/*
 * Checks how a tube message of packed float triples becomes a scan: points are counted from the
 * byte length, read, turned into distance and bearing, and capped at a maximum range. Message lays
 * out the bytes, and Scan runs the count and processScan in turn while keeping the angles between
 * runs, since limits once set affect later scans. The last test stands apart and parses a
 * comma-separated offset text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "components/RangeGeometry.h"

namespace {

// A tube message of packed (x, y, z) floats, placed at an odd offset inside
// its buffer so that the reads are unaligned.
class Message {
 public:
  // extraBytes adds filler after the last float, for a message that ends in a partial point.
  explicit Message(const std::vector<float>& xyz, int extraBytes = 0)
      : storage_(1 + xyz.size() * sizeof(float) + extraBytes, 0x5A) {
    // An empty vector may have a null data(), which memcpy must not be given even for zero bytes.
    if (!xyz.empty()) std::memcpy(&storage_[1], xyz.data(), xyz.size() * sizeof(float));
  }
  const unsigned char* bytes() const { return &storage_[1]; }
  int length() const { return static_cast<int>(storage_.size()) - 1; }

 private:
  std::vector<unsigned char> storage_;
};

// The z of 9 must have no effect: at r = 2 and bearing 0 the distance is 2, where counting z would
// give about 9.2.
std::vector<float> pointsAtBearings(const std::vector<double>& bearings, double r) {
  std::vector<float> xyz;
  for (double b : bearings) {
    xyz.push_back(static_cast<float>(r * std::cos(b)));
    xyz.push_back(static_cast<float>(r * std::sin(b)));
    xyz.push_back(9.0f);
  }
  return xyz;
}

// A point takes 12 bytes and a remainder is dropped, so 40 bytes hold 3. A negative length counts
// as 0, not -1.
TEST(ScanPointCount, CountsWholePointsOnly) {
  const int cases[][2] = {{36, 3}, {40, 3}, {11, 0}, {12, 1}, {23, 1}, {24, 2}, {0, 0}, {-12, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(c[1], quillon::scanPointCount(c[0])) << c[0] << " bytes";
  }
}

TEST(ScanPointAt, ReadsXAndYOfUnalignedPoints) {
  const Message m({1.5f, -2.25f, 7.0f, 3.0f, 4.0f, 8.0f});
  const quillon::PlanarPoint p1 = quillon::scanPointAt(m.bytes(), 1);
  EXPECT_EQ(3.0f, p1.x);
  EXPECT_EQ(4.0f, p1.y);
  const quillon::PlanarPoint p0 = quillon::scanPointAt(m.bytes(), 0);
  EXPECT_EQ(1.5f, p0.x);
  EXPECT_EQ(-2.25f, p0.y);
}

// The squares are added in float, the root is taken in double and then narrowed. The comparison is
// exact, so a sum in double could fail it.
TEST(Distance, SumsInFloatAndRootsInDouble) {
  EXPECT_EQ(5.0f, quillon::distance(3.0f, 4.0f));
  EXPECT_EQ(0.0f, quillon::distance(0.0f, 0.0f));
  const float x = 0.1f;
  const float y = 0.7f;
  const float sum = y * y + x * x;
  EXPECT_EQ(static_cast<float>(std::sqrt(static_cast<double>(sum))), quillon::distance(x, y));
}

// Takes x first, while atan2 takes y first. (-1, -1) gives -3/4 pi, so the quadrant is kept.
TEST(Bearing, IsAtan2InTheScannerPlane) {
  EXPECT_EQ(0.0f, quillon::bearing(1.0f, 0.0f));
  EXPECT_EQ(static_cast<float>(M_PI / 2), quillon::bearing(0.0f, 2.0f));
  EXPECT_EQ(static_cast<float>(std::atan2(-1.0, -1.0)), quillon::bearing(-1.0f, -1.0f));
}

struct Scan {
  std::vector<double> ranges;
  // Both limits start at 0, which leaves them to be worked out by a scan; run() does not reset
  // them.
  quillon::ScanAngles angles{0.0, 0.0, 0.0};
  void run(const Message& m, double maxRange) {
    const int n = quillon::scanPointCount(m.length());
    // No distance is negative, so a range still at -1 was never written.
    ranges.assign(n, -1.0);
    quillon::processScan(m.bytes(), n, maxRange, ranges.data(), angles);
  }
};

TEST(ProcessScan, CapsTheDistanceAtMaxRange) {
  const Message m({3.0f, 4.0f, 0.0f});
  Scan wide;
  wide.run(m, 30.0);
  ASSERT_EQ(1u, wide.ranges.size());
  EXPECT_EQ(5.0, wide.ranges[0]);
  Scan narrow;
  narrow.run(m, 4.0);
  EXPECT_EQ(4.0, narrow.ranges[0]);
}

// The limits are (5 - 1) * 0.1 * 0.5 = 0.2 either way. The second scan has a step of 0.5 but
// changes none of the three angles, while its ranges are still written.
TEST(ProcessScan, FivePointsGiveTheirStepAndSymmetricLimitsThatThenStay) {
  Scan scan;
  scan.run(Message(pointsAtBearings({-0.2, -0.1, 0.0, 0.1, 0.2}, 2.0)), 30.0);
  EXPECT_FLOAT_EQ(0.1f, static_cast<float>(scan.angles.angularRes));
  EXPECT_FLOAT_EQ(0.2f, static_cast<float>(scan.angles.maxAngle));
  EXPECT_FLOAT_EQ(-0.2f, static_cast<float>(scan.angles.minAngle));
  for (double r : scan.ranges) EXPECT_FLOAT_EQ(2.0f, static_cast<float>(r));

  const quillon::ScanAngles before = scan.angles;
  scan.run(Message(pointsAtBearings({-1.0, -0.5, 0.0}, 1.0)), 30.0);
  EXPECT_EQ(before.angularRes, scan.angles.angularRes);
  EXPECT_EQ(before.maxAngle, scan.angles.maxAngle);
  EXPECT_EQ(before.minAngle, scan.angles.minAngle);
  EXPECT_FLOAT_EQ(1.0f, static_cast<float>(scan.ranges[2]));
}

// The origin point still has a range, 0, and still counts towards the width: five points give 4 *
// 0.2 * 0.5 = 0.4.
TEST(ProcessScan, TheStepComesFromTheLastPairOfValidNeighbours) {
  // Bearings 0, 0.1, 0.3, then a point at the origin, then 1.0: the pairs with
  // the origin point do not count, so the step is 0.3 - 0.1.
  std::vector<float> xyz = pointsAtBearings({0.0, 0.1, 0.3}, 1.0);
  xyz.insert(xyz.end(), {0.0f, 0.0f, 0.0f});
  const std::vector<float> last = pointsAtBearings({1.0}, 1.0);
  xyz.insert(xyz.end(), last.begin(), last.end());
  Scan scan;
  scan.run(Message(xyz), 30.0);
  EXPECT_FLOAT_EQ(0.2f, static_cast<float>(scan.angles.angularRes));
  EXPECT_EQ(0.0, scan.ranges[3]);
  EXPECT_DOUBLE_EQ(4 * scan.angles.angularRes * 0.5, scan.angles.maxAngle);
  EXPECT_DOUBLE_EQ(4 * scan.angles.angularRes * -0.5, scan.angles.minAngle);
}

// The middle point is too near the origin to count as valid, which spoils both pairs. The limits
// then come from the old step: 2 * 0.05 * 0.5 = 0.05.
TEST(ProcessScan, WithoutAValidPairTheStepKeepsItsValue) {
  Scan scan;
  scan.angles.angularRes = 0.05;
  std::vector<float> xyz = pointsAtBearings({0.0}, 1.0);
  xyz.insert(xyz.end(), {0.0005f, 0.0f, 0.0f});
  const std::vector<float> far = pointsAtBearings({0.4}, 1.0);
  xyz.insert(xyz.end(), far.begin(), far.end());
  scan.run(Message(xyz), 30.0);
  EXPECT_EQ(0.05, scan.angles.angularRes);
  EXPECT_FLOAT_EQ(0.0005f, static_cast<float>(scan.ranges[1]));
  EXPECT_DOUBLE_EQ(0.05, scan.angles.maxAngle);
  EXPECT_DOUBLE_EQ(-0.05, scan.angles.minAngle);
}

// One point spans (1 - 1) steps, so both limits stay 0 and the next scan can still set them, here
// to 1 * 0.25 * 0.5 = 0.125.
TEST(ProcessScan, ASinglePointLeavesTheLimitsOpen) {
  Scan scan;
  scan.run(Message(pointsAtBearings({0.3}, 1.0)), 30.0);
  EXPECT_EQ(scan.angles.maxAngle, scan.angles.minAngle);
  scan.run(Message(pointsAtBearings({0.0, 0.25}, 1.0)), 30.0);
  EXPECT_FLOAT_EQ(0.25f, static_cast<float>(scan.angles.angularRes));
  EXPECT_FLOAT_EQ(0.125f, static_cast<float>(scan.angles.maxAngle));
}

// 11 bytes are one short of a point, and the step of 0 makes both limits 0.
TEST(ProcessScan, AnEmptyScanWorksTheLimitsOutFromTheStep) {
  Scan scan;
  scan.run(Message({}, 11), 30.0);
  EXPECT_TRUE(scan.ranges.empty());
  EXPECT_EQ(scan.angles.maxAngle, scan.angles.minAngle);
}

TEST(ProcessScan, NanLimitsCountAsFixed) {
  Scan scan;
  scan.angles.maxAngle = std::numeric_limits<double>::quiet_NaN();
  scan.angles.minAngle = std::numeric_limits<double>::quiet_NaN();
  scan.run(Message(pointsAtBearings({0.0, 0.1}, 1.0)), 30.0);
  EXPECT_EQ(0.0, scan.angles.angularRes);
  EXPECT_TRUE(std::isnan(scan.angles.maxAngle));
}

// The count can exceed six, but just the first six numbers are stored. One trailing comma adds no
// item, while an empty item before it does. Text without a leading number reads as 0, and text
// after a number is ignored: 5m gives 5.
TEST(ParseGeometryOffset, CountsItemsAndReadsTheirNumbers) {
  struct Case {
    const char* text;
    int count;
    float values[6];
  };
  const Case cases[] = {
      {"0,0,0,0,0,0", 6, {0, 0, 0, 0, 0, 0}},
      {"2.0, 0.0, 1.0, 0.0, 0.0, 3.14159", 6, {2.0f, 0.0f, 1.0f, 0.0f, 0.0f, 3.14159f}},
      {"1,2,3,4,5,6,", 6, {1, 2, 3, 4, 5, 6}},
      {"1,2,3,4,5", 5, {1, 2, 3, 4, 5, 0}},
      {"1,2,3,4,5,6,7", 7, {1, 2, 3, 4, 5, 6}},
      {"", 0, {0, 0, 0, 0, 0, 0}},
      {",", 1, {0, 0, 0, 0, 0, 0}},
      {"1,x,3,,5m,  -6.5e1 y", 6, {1, 0, 3, 0, 5, -65.0f}},
      {"1,2,3,4,5,6,,", 7, {1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    // Filled with -9 so that an item read as 0 is seen to have been written.
    float values[6] = {-9, -9, -9, -9, -9, -9};
    EXPECT_EQ(c.count, quillon::parseGeometryOffset(c.text, values)) << '"' << c.text << '"';
    for (int k = 0; k < 6 && k < c.count; ++k) {
      EXPECT_EQ(c.values[k], values[k]) << '"' << c.text << "\" item " << k;
    }
  }
}

}  // namespace

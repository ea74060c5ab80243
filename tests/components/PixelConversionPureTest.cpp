#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "components/PixelConversion.h"
#include "tests/components/ReferenceKernels.h"

namespace {

struct Case {
  float value;
  int expected;
};

TEST(ConvertChannel, TruncatesTheScaledValue) {
  const Case cases[] = {
      {0.0f, 0}, {1.0f, 255}, {0.5f, 127}, {0.999f, 254}, {0.25f, 63}, {0.0039f, 0}, {0.004f, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, quillon::convertChannel(c.value)) << "value " << c.value;
  }
}

TEST(ConvertChannel, KeepsTheLowEightBitsOfValuesAboveOne) {
  // 1.2 * 255 = 306 -> 306 & 0xff = 50; 2.0 * 255 = 510 -> 254.
  EXPECT_EQ(50, quillon::convertChannel(1.2f));
  EXPECT_EQ(254, quillon::convertChannel(2.0f));
}

TEST(ConvertChannel, GivesZeroWhereNoIntHoldsTheProduct) {
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {std::numeric_limits<float>::quiet_NaN(), 0}, {inf, 0}, {-inf, 0}, {1e10f, 0}, {-1e10f, 0},
      // 8421505 * 255 rounds to 2^31 in single precision: no int.
      {8421505.0f, 0},
      // 8421504 * 255 = 0x7fffff80, the largest float below 2^31.
      {8421504.0f, 0x80},
      // -2^31 is an int, whose low byte is 0; -0x7fffff80 ends in 0x80.
      {-8421505.0f, 0},
      {-8421504.0f, 0x80},
      {-1.0f, 1},    // -255 = 0x...01
      {-0.5f, 129},  // -127 = 0x...81
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, quillon::convertChannel(c.value)) << "value " << c.value;
  }
}

TEST(ConvertImage, ReversesRowsAndSwapsChannelsOfATwoByTwoPicture) {
  // Host rows (P, Q) then (R, S), each pixel red, green, blue.
  const float rgb[] = {
      0.0f, 0.5f, 1.0f,    // P
      1.0f, 0.0f, 0.0f,    // Q
      0.0f, 1.0f, 0.0f,    // R
      0.25f, 0.5f, 0.999f  // S
  };
  unsigned char bgr[12] = {};
  quillon::convertImage(rgb, 2, 2, bgr);
  const unsigned char expected[] = {
      0,   255, 0,    // R
      254, 127, 63,   // S
      255, 127, 0,    // P
      0,   0,   255,  // Q
  };
  for (int k = 0; k < 12; ++k) {
    EXPECT_EQ(expected[k], bgr[k]) << "byte " << k;
  }
}

TEST(ConvertImage, KeepsColumnsAndPutsTheFirstHostRowLast) {
  const int width = 3;
  const int height = 4;
  std::vector<float> rgb(width * height * 3);
  // Red encodes the row, green the column, blue is constant.
  for (int i = 0; i < height; ++i) {
    for (int j = 0; j < width; ++j) {
      float* p = &rgb[(i * width + j) * 3];
      p[0] = static_cast<float>(i) / 10.0f;
      p[1] = static_cast<float>(j) / 10.0f;
      p[2] = 1.0f;
    }
  }
  std::vector<unsigned char> bgr(rgb.size(), 0xAA);
  quillon::convertImage(rgb.data(), width, height, bgr.data());
  for (int row = 0; row < height; ++row) {
    for (int j = 0; j < width; ++j) {
      const unsigned char* p = &bgr[(row * width + j) * 3];
      const int hostRow = height - 1 - row;
      EXPECT_EQ(255, p[0]);
      EXPECT_EQ(quillon::convertChannel(static_cast<float>(j) / 10.0f), p[1]);
      EXPECT_EQ(quillon::convertChannel(static_cast<float>(hostRow) / 10.0f), p[2]);
    }
  }
}

TEST(ConvertImage, WritesNothingForAnEmptyPicture) {
  const float rgb[3] = {1.0f, 1.0f, 1.0f};
  unsigned char bgr[3] = {7, 7, 7};
  quillon::convertImage(rgb, 0, 1, bgr);
  quillon::convertImage(rgb, 1, -1, bgr);
  EXPECT_EQ(7, bgr[0]);
  EXPECT_EQ(7, bgr[2]);
}

// Channel values at the conversion's edges: each k / 255 and the floats just
// below and above it (truncation, not rounding), negatives and values above 1
// (where only the low 8 bits of the int remain), products beyond int, NaN.
std::vector<float> edgeValues() {
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> values = {0.0f,  -0.0f, 1.0f,   0.999f, -0.001f, -0.5f,      -1.0f,      -1.2f,
                               -300.0f, 1.001f, 1.2f, 2.0f, 300.7f,  1e6f,       8421504.0f, 8421505.0f,
                               -8421505.0f, 1e10f, inf, -inf, std::numeric_limits<float>::quiet_NaN()};
  for (int k = 0; k <= 255; ++k) {
    const float v = static_cast<float>(k) / 255.0f;
    values.push_back(v);
    values.push_back(std::nextafter(v, -1.0f));
    values.push_back(std::nextafter(v, 2.0f));
  }
  return values;
}

// Half the channels drawn from the edge values, half uniform in [-2, 3).
std::vector<float> picture(int width, int height, unsigned seed) {
  static const std::vector<float> edges = edgeValues();
  std::mt19937 random(seed);
  std::uniform_int_distribution<size_t> pick(0, 2 * edges.size() - 1);
  std::uniform_real_distribution<float> uniform(-2.0f, 3.0f);
  std::vector<float> rgb(static_cast<size_t>(width) * height * 3);
  for (float& v : rgb) {
    const size_t k = pick(random);
    v = k < edges.size() ? edges[k] : uniform(random);
  }
  return rgb;
}

const int guard = 64;

// The conversion's bytes with `guard` bytes of 0xA5 on either side, which it
// must leave alone.
std::vector<unsigned char> converted(void (*convert)(const float*, int, int, unsigned char*),
                                     const std::vector<float>& rgb, int width, int height) {
  std::vector<unsigned char> out(rgb.size() + 2 * guard, 0xA5);
  convert(rgb.data(), width, height, out.data() + guard);
  return out;
}

// Empty when equal; else where the first difference is and from what value.
std::string firstDifference(const std::vector<unsigned char>& expected, const std::vector<unsigned char>& actual,
                            const std::vector<float>& rgb, int width, int height) {
  for (size_t k = 0; k < expected.size(); ++k) {
    if (expected[k] == actual[k]) continue;
    const long at = static_cast<long>(k) - guard;
    if (at < 0 || at >= static_cast<long>(rgb.size())) {
      return "guard byte " + std::to_string(at) + " written";
    }
    const long row = at / (3L * width);
    const long column = at / 3 % width;
    const long channel = at % 3;
    const float source = rgb[((height - 1 - row) * width + column) * 3 + 2 - channel];
    return "row " + std::to_string(row) + " column " + std::to_string(column) + " byte " + std::to_string(channel) +
           " from " + std::to_string(source) + ": " + std::to_string(actual[k]) + ", plain loop " +
           std::to_string(expected[k]);
  }
  return "";
}

struct Size {
  int width;
  int height;
};

// Widths on both sides of the 16-pixel blocks of the vector forms, odd ones
// among them, and the two common camera sizes.
const Size pictureSizes[] = {{1, 1},   {2, 2},   {5, 3},   {15, 4},   {16, 1},   {17, 3},    {31, 2},  {32, 3},
                             {33, 5},  {47, 2},  {48, 1},  {63, 6},   {101, 7},  {641, 3},   {640, 480},
                             {1280, 720}, {1279, 9}};

TEST(ImageConversions, EverySupportedOneGivesThePlainLoopsBytes) {
  unsigned seed = 1;
  for (const Size& size : pictureSizes) {
    const std::vector<float> rgb = picture(size.width, size.height, seed++);
    const std::vector<unsigned char> expected = converted(reference::convertImage, rgb, size.width, size.height);
    for (int c = 0; c < quillon::imageConversionCount; ++c) {
      const quillon::ImageConversion& conversion = quillon::imageConversions[c];
      if (!conversion.supported()) continue;
      const std::vector<unsigned char> actual = converted(conversion.run, rgb, size.width, size.height);
      EXPECT_EQ("", firstDifference(expected, actual, rgb, size.width, size.height))
          << conversion.name << " at " << size.width << " x " << size.height;
    }
  }
}

TEST(ImageConversions, ConvertImageGivesThePlainLoopsBytes) {
  const std::vector<float> rgb = picture(37, 11, 99);
  EXPECT_EQ("", firstDifference(converted(reference::convertImage, rgb, 37, 11),
                                converted(quillon::convertImage, rgb, 37, 11), rgb, 37, 11));
}

}  // namespace

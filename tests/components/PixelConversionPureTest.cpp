#include <gtest/gtest.h>

#include <vector>

#include "components/PixelConversion.h"

namespace {

TEST(ConvertChannel, TruncatesTheScaledValue) {
  struct Case {
    float value;
    int expected;
  };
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

}  // namespace

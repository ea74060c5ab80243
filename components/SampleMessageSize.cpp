#include "components/SampleMessageSize.h"

namespace quillon {

namespace {

std::uint64_t aligned(std::uint64_t offset, std::uint64_t boundary) {
  return (offset + boundary - 1) / boundary * boundary;
}

std::uint64_t requestOf(std::uint64_t sampleBytes) { return requestHeaderMargin + sampleBytes; }

}  // namespace

std::uint64_t cameraImageMessageSize(std::uint32_t width, std::uint32_t height, std::size_t formatLength) {
  // tm (two ulongs), width, height and bpp (ushorts), then format: its
  // length, the characters and their NUL.
  std::uint64_t end = aligned(8 + 3 * 2, 4) + 4 + formatLength + 1;
  // fDiv, then the length of pixels and the bytes.
  end = aligned(end, 8) + 8;
  end += 4 + static_cast<std::uint64_t>(width) * height * 3;
  return requestOf(end);
}

std::uint64_t pointCloudMessageSize(std::uint64_t points) {
  // tm, the length of points, then the points' doubles from an 8-byte boundary.
  std::uint64_t end = 8 + 4;
  if (points > 0) end = aligned(end, 8) + points * 6 * 8;
  return requestOf(end);
}

}  // namespace quillon

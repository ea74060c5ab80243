#include "components/PixelConversion.h"

namespace quillon {

unsigned char convertChannel(float value) {
  const float scaled = value * 255.0f;
  return static_cast<unsigned char>(static_cast<int>(scaled) & 0xff);
}

void convertImage(const float* rgb, int width, int height, unsigned char* bgrOut) {
  if (width <= 0 || height <= 0) {
    return;
  }
  const long rowLength = static_cast<long>(width) * 3;
  for (int i = 0; i < height; ++i) {
    const float* source = rgb + static_cast<long>(i) * rowLength;
    unsigned char* target = bgrOut + static_cast<long>(height - 1 - i) * rowLength;
    for (long s = 0; s < rowLength; s += 3) {
      target[s] = convertChannel(source[s + 2]);
      target[s + 1] = convertChannel(source[s + 1]);
      target[s + 2] = convertChannel(source[s]);
    }
  }
}

}  // namespace quillon

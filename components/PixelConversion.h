#pragma once
// Conversion of the host's floating-point RGB pictures into 8-bit channels.
#include "components/KernelForms.h"

namespace quillon {

// One channel value (0 to 1) as a byte: v * 255 in single precision, truncated
// toward zero, low 8 bits kept (so 0.999 gives 254, not 255). A product that
// no int holds (NaN, infinities, 2^31 and beyond) gives 0, which is what the
// x86 conversion's out-of-range result keeps; the plain cast would be undefined.
inline unsigned char convertChannel(float value) {
  const float scaled = value * 255.0f;
  if (!(scaled >= -2147483648.0f && scaled < 2147483648.0f)) {
    return 0;
  }
  return static_cast<unsigned char>(static_cast<int>(scaled) & 0xff);
}

// The host's picture (width x height pixels of red, green, blue floats, rows
// bottom first) as bytes blue, green, red with the rows in reverse order, so
// that the host's first row becomes the last. bgrOut holds width x height x 3
// bytes. Nothing happens for a non-positive width or height. Runs
// bestImageConversion().
void convertImage(const float* rgb, int width, int height, unsigned char* bgrOut);

// The forms of convertImage built in, the portable loop first.
using ImageConversion = KernelForm<void(const float* rgb, int width, int height, unsigned char* bgrOut)>;
extern const ImageConversion imageConversions[];
extern const int imageConversionCount;

// The one convertImage runs: the best that this CPU supports.
const ImageConversion& bestImageConversion();

}  // namespace quillon

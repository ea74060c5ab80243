#pragma once
// Conversion of the host's floating-point RGB pictures into 8-bit channels.
namespace quillon {

// One channel value (0 to 1) as a byte: v * 255 in single precision, truncated
// toward zero, low 8 bits kept (so 0.999 gives 254, not 255).
unsigned char convertChannel(float value);

// The host's picture (width x height pixels of red, green, blue floats, rows
// bottom first) as bytes blue, green, red with the rows in reverse order, so
// that the host's first row becomes the last. bgrOut holds width x height x 3
// bytes. Nothing happens for a non-positive width or height.
void convertImage(const float* rgb, int width, int height, unsigned char* bgrOut);

}  // namespace quillon

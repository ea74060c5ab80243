#include "components/PixelConversion.h"

#ifdef QUILLON_X86_KERNEL_FORMS
#include <immintrin.h>
#endif

namespace quillon {

namespace {

// Pixels of one row, each red green blue in, blue green red out.
inline void convertPixels(const float* source, unsigned char* target, long pixels) {
  for (long s = 0; s < 3 * pixels; s += 3) {
    target[s] = convertChannel(source[s + 2]);
    target[s + 1] = convertChannel(source[s + 1]);
    target[s + 2] = convertChannel(source[s]);
  }
}

// The forms differ only in how they convert whole blocks of 16 pixels.
const int blockPixels = 16;

// The first `blocks` blocks of a row.
using BlockConversion = void (*)(const float* source, unsigned char* target, long blocks);

// Every row through convertBlocks, the pixels after its last whole block one
// by one.
void convertRows(const float* rgb, int width, int height, unsigned char* bgrOut, BlockConversion convertBlocks) {
  if (width <= 0 || height <= 0) {
    return;
  }
  const long rowLength = static_cast<long>(width) * 3;
  const long blocks = width / blockPixels;
  const long rest = 3 * blocks * blockPixels;
  for (int i = 0; i < height; ++i) {
    const float* source = rgb + i * rowLength;
    unsigned char* target = bgrOut + (height - 1 - i) * rowLength;
    convertBlocks(source, target, blocks);
    convertPixels(source + rest, target + rest, width - blocks * blockPixels);
  }
}

void convertBlocksPortable(const float* source, unsigned char* target, long blocks) {
  convertPixels(source, target, blocks * blockPixels);
}

void convertImagePortable(const float* rgb, int width, int height, unsigned char* bgrOut) {
  convertRows(rgb, width, height, bgrOut, convertBlocksPortable);
}

#ifdef QUILLON_X86_KERNEL_FORMS

// The vector forms convert a block (48 floats) thus: the floats, in order,
// become 48 bytes red green blue through the truncating conversion and a mask
// to the low 8 bits (the packs that follow cannot saturate then); three byte
// shuffles per output vector then swap red and blue inside every pixel.
//
// For output vector t and input vector u of a 48-byte block, the pshufb
// control that moves u's bytes to their places in t (0x80: from elsewhere).
struct SwapMasks {
  alignas(16) unsigned char bytes[3][3][16];
  constexpr SwapMasks() : bytes() {
    for (int t = 0; t < 3; ++t) {
      for (int b = 0; b < 16; ++b) {
        const int out = 16 * t + b;
        const int in = out - out % 3 + 2 - out % 3;
        for (int u = 0; u < 3; ++u) {
          const int at = in - 16 * u;
          bytes[t][u][b] = static_cast<unsigned char>(at >= 0 && at < 16 ? at : 0x80);
        }
      }
    }
  }
};
constexpr SwapMasks swapMasks;

__attribute__((target("ssse3"))) inline __m128i swapMask(int t, int u) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(swapMasks.bytes[t][u]));
}

// Bytes 0-15, 16-31 and 32-47 of a block in red green blue order, stored as
// blue green red.
__attribute__((target("ssse3"))) inline void storeSwapped(__m128i b0, __m128i b1, __m128i b2, unsigned char* target) {
  const __m128i out0 = _mm_or_si128(_mm_shuffle_epi8(b0, swapMask(0, 0)), _mm_shuffle_epi8(b1, swapMask(0, 1)));
  const __m128i out1 = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(b0, swapMask(1, 0)), _mm_shuffle_epi8(b1, swapMask(1, 1))),
                                    _mm_shuffle_epi8(b2, swapMask(1, 2)));
  const __m128i out2 = _mm_or_si128(_mm_shuffle_epi8(b1, swapMask(2, 1)), _mm_shuffle_epi8(b2, swapMask(2, 2)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(target), out0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 16), out1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 32), out2);
}

__attribute__((target("ssse3"))) inline __m128i lowBytes4(const float* source) {
  const __m128i truncated = _mm_cvttps_epi32(_mm_mul_ps(_mm_loadu_ps(source), _mm_set1_ps(255.0f)));
  return _mm_and_si128(truncated, _mm_set1_epi32(0xff));
}

__attribute__((target("ssse3"))) inline __m128i lowBytes16(const float* source) {
  const __m128i low = _mm_packs_epi32(lowBytes4(source), lowBytes4(source + 4));
  const __m128i high = _mm_packs_epi32(lowBytes4(source + 8), lowBytes4(source + 12));
  return _mm_packus_epi16(low, high);
}

__attribute__((target("ssse3"))) void convertBlocksSsse3(const float* source, unsigned char* target, long blocks) {
  for (long b = 0; b < blocks; ++b, source += 3 * blockPixels, target += 3 * blockPixels) {
    storeSwapped(lowBytes16(source), lowBytes16(source + 16), lowBytes16(source + 32), target);
  }
}

void convertImageSsse3(const float* rgb, int width, int height, unsigned char* bgrOut) {
  convertRows(rgb, width, height, bgrOut, convertBlocksSsse3);
}

__attribute__((target("avx2"))) inline __m256i lowBytes8(const float* source) {
  const __m256i truncated = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_loadu_ps(source), _mm256_set1_ps(255.0f)));
  return _mm256_and_si256(truncated, _mm256_set1_epi32(0xff));
}

// The packs work inside each 128-bit lane; this puts their 4-byte groups
// back in the order of the floats.
__attribute__((target("avx2"))) inline __m256i inFloatOrder(__m256i packed) {
  return _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

__attribute__((target("avx2"))) void convertBlocksAvx2(const float* source, unsigned char* target, long blocks) {
  for (long b = 0; b < blocks; ++b, source += 3 * blockPixels, target += 3 * blockPixels) {
    const __m256i first = _mm256_packs_epi32(lowBytes8(source), lowBytes8(source + 8));
    const __m256i second = _mm256_packs_epi32(lowBytes8(source + 16), lowBytes8(source + 24));
    const __m256i third = _mm256_packs_epi32(lowBytes8(source + 32), lowBytes8(source + 40));
    const __m256i bytes0to31 = inFloatOrder(_mm256_packus_epi16(first, second));
    const __m256i bytes32to47 = inFloatOrder(_mm256_packus_epi16(third, third));
    storeSwapped(_mm256_castsi256_si128(bytes0to31), _mm256_extracti128_si256(bytes0to31, 1),
                 _mm256_castsi256_si128(bytes32to47), target);
  }
}

void convertImageAvx2(const float* rgb, int width, int height, unsigned char* bgrOut) {
  convertRows(rgb, width, height, bgrOut, convertBlocksAvx2);
}

#endif

}  // namespace

const ImageConversion imageConversions[] = {
    {"portable", anyCpu, convertImagePortable},
#ifdef QUILLON_X86_KERNEL_FORMS
    {"ssse3", cpuHasSsse3, convertImageSsse3},
    {"avx2", cpuHasAvx2, convertImageAvx2},
#endif
};
const int imageConversionCount = sizeof imageConversions / sizeof imageConversions[0];

const ImageConversion& bestImageConversion() {
  static const ImageConversion& best = bestKernelForm(imageConversions, imageConversionCount);
  return best;
}

void convertImage(const float* rgb, int width, int height, unsigned char* bgrOut) {
  bestImageConversion().run(rgb, width, height, bgrOut);
}

}  // namespace quillon

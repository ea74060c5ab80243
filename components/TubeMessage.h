#pragma once
// Tube messages are read straight from the host's buffer, which has no
// alignment guarantee, so every float is copied out byte-wise.

#include <cstring>

namespace quillon {

// Size in bytes of one float in a tube message.
const int tubeFloatSize = 4;

// The float stored in the four bytes at `bytes`, in the host's own format.
inline float readFloatAt(const unsigned char* bytes) {
  float value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// Number of whole floats in a message of byteSize bytes (the remainder is dropped).
inline int tubeFloatCount(int byteSize) { return byteSize / tubeFloatSize; }

// An inertial reading (x, y, z): true, with the three floats widened, when the
// message holds exactly three whole floats (12 to 15 bytes; bytes after the
// twelfth are ignored); false otherwise, values untouched.
bool readVector3Message(const unsigned char* message, int byteSize, double values[3]);

}  // namespace quillon

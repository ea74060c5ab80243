/*
 * Decodes an inertial reading: the float count is checked first, then three byte-wise copies are
 * widened to double.
 */
#include "components/TubeMessage.h"

namespace quillon {

bool readVector3Message(const unsigned char* message, int byteSize, double values[3]) {
  if (message == 0 || tubeFloatCount(byteSize) != 3) return false;
  for (int i = 0; i < 3; ++i) values[i] = static_cast<double>(readFloatAt(message + i * tubeFloatSize));
  return true;
}

}  // namespace quillon

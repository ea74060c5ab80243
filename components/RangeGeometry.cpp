/*
 * Measures each point of a scan for its capped distance, derives the scan's angles from
 * neighbouring bearings for as long as the caller's two limits are equal, and splits a mounting
 * pose given as text into numbers.
 */
#include "components/RangeGeometry.h"

#include <sstream>

#include "components/TubeMessage.h"

namespace quillon {

int scanPointCount(int byteLength) {
  if (byteLength <= 0) {
    return 0;
  }
  return tubeFloatCount(byteLength) / 3;
}

void processScan(const unsigned char* message, int n, double maxRange, double* ranges, ScanAngles& angles) {
  const bool open = angles.maxAngle == angles.minAngle;
  float previousBearing = 0.0f;
  bool previousValid = false;
  for (int i = 0; i < n; ++i) {
    const PlanarPoint p = scanPointAt(message, i);
    const float d = distance(p.x, p.y);
    ranges[i] = d > maxRange ? maxRange : static_cast<double>(d);
    // The bearings only serve to work out the limits; once fixed, the scan
    // spends no atan2 on them.
    if (open) {
      const float b = bearing(p.x, p.y);
      const bool valid = !(d < minValidDistance);
      if (previousValid && valid) {
        // Each valid pair overwrites the step, so the last one stands.
        angles.angularRes = b - previousBearing;
      }
      previousBearing = b;
      previousValid = valid;
    }
  }
  if (open) {
    // With n = 5 and a step of 0.5, w is 2 and the limits become 1 and -1. A step still at 0
    // leaves them equal, so the next scan tries again.
    const double w = static_cast<double>(n - 1) * angles.angularRes;
    angles.maxAngle = w * 0.5;
    angles.minAngle = w * -0.5;
  }
}

int parseGeometryOffset(const std::string& text, float values[6]) {
  int count = 0;
  std::string::size_type start = 0;
  while (start < text.size()) {
    std::string::size_type end = text.find(',', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    std::istringstream item(text.substr(start, end - start));
    float value = 0.0f;
    if (!(item >> value)) {
      value = 0.0f;
    }
    if (count < 6) {
      values[count] = value;
    }
    // Counts past six too, so the caller can tell a text with too many items.
    ++count;
    start = end + 1;
  }
  return count;
}

}  // namespace quillon

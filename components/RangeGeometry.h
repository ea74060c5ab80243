#pragma once
// The range scanner's readings: its tube message as packed points, distances
// and bearings in the scanner's x-y plane, the scan's angular step and angle
// limits, and the scanner's mounting pose given as text.
#include <cmath>
#include <string>

#include "components/TubeMessage.h"

namespace quillon {

// Number of whole points (three floats each) in a tube message of byteLength
// bytes; bytes after the last whole point are ignored.
int scanPointCount(int byteLength);

struct PlanarPoint {
  float x;
  float y;
};

// x and y of point i of a tube message (12 bytes per point, z unused), read
// byte-wise wherever they lie.
inline PlanarPoint scanPointAt(const unsigned char* message, int i) {
  const unsigned char* point = message + static_cast<long>(i) * 3 * tubeFloatSize;
  return PlanarPoint{readFloatAt(point), readFloatAt(point + tubeFloatSize)};
}

// atan2(y, x) in double precision, rounded to float.
inline float bearing(float x, float y) {
  return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}

// sqrt(y*y + x*x): the sum in single precision, the root in double precision
// rounded to float.
inline float distance(float x, float y) {
  const float squared = y * y + x * x;
  return static_cast<float>(std::sqrt(static_cast<double>(squared)));
}

// A distance below this takes no part in the angular step.
const float minValidDistance = 0.001f;

// The part of the published scan configuration that scans update.
struct ScanAngles {
  double minAngle;
  double maxAngle;
  double angularRes;
};

// Turns the n points of a message into ranges[0 .. n-1] (each distance capped
// at maxRange) and, while the limits are open (maxAngle == minAngle), sets the
// angular step to the bearing difference of the last neighbouring pair with
// both distances valid and then the limits to -/+ (n - 1) * angularRes / 2.
// Once unequal the limits, and the step, stay as they are.
void processScan(const unsigned char* message, int n, double maxRange, double* ranges, ScanAngles& angles);

// Splits text at every "," into items (an empty text has none; a final ","
// adds none) and reads each as a float after leading white space, ignoring
// what follows the number; an item that is no number counts with the value 0.
// Stores the first six items in values and returns the number of items.
int parseGeometryOffset(const std::string& text, float values[6]);

}  // namespace quillon

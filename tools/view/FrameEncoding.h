#pragma once
// Turns samples into what a browser draws: point clouds into a compact
// binary frame, range scans into polar points; and bytes into base64 text.
// Pictures, point colours and numeric rows are the shared sample conversions.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>

#include <cstddef>
#include <string>
#include <vector>

#include "tools/SampleConversions.h"

namespace quillon {

// Seconds of a sample's time stamp.
double sampleSeconds(const RTC::Time& tm);

// Bytes of one point in a cloud frame, as appendPoint writes it.
constexpr std::size_t kCloudPointBytes = kPointBytes;

// The cloud's points as a frame in out: at most maxPoints of them, taken
// evenly across the cloud when it has more, leaving out those with a
// coordinate that is not finite. Colour components are clamped to 0..255.
// Returns the number of points written.
std::size_t cloudFrame(const RTC::PointCloud& cloud, ColourOrder order, std::size_t maxPoints,
                       std::string& out);

struct PolarPoint {
  double angle;  // radians, from config.minAngle in steps of config.angularRes
  double range;  // metres
};

// The scan's readings with their bearings; readings that are not finite or
// not above zero (no return) are left out.
std::vector<PolarPoint> scanPoints(const RTC::RangeData& scan);

// Standard base64 (RFC 4648, with padding) of bytes.
std::string base64(const std::string& bytes);

}  // namespace quillon

#pragma once
// Turns samples into what a browser draws: images into PNG, point clouds
// into a compact binary frame, range scans into polar points, numeric
// samples into rows of a time series; and bytes into base64 text.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>

#include <cstddef>
#include <string>
#include <vector>

namespace quillon {

// Seconds of a sample's time stamp.
double sampleSeconds(const RTC::Time& tm);

// The image as a picture file in out: "bitmap" images (or an empty format)
// of 24 bits per pixel in blue, green, red order, or of 8 bits of grey, top
// row first, are encoded as PNG; an image whose format is already "png" or
// "jpeg" passes as it is. Returns the picture's MIME type, or "" with the
// reason in error (out is then left empty).
std::string encodeImage(const RTC::CameraImage& image, std::string& out, std::string& error);

// Which colour component of a point holds red. The plug-in's depth
// component gives each point its pixel's blue, green and red, in that order.
enum class ColourOrder { BlueGreenRed, RedGreenBlue };

// Bytes of one point in a cloud frame: x, y, z as little-endian 32-bit
// floats, then red, green and blue as bytes.
constexpr std::size_t kCloudPointBytes = 15;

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

// The values a time-series row holds for each numeric type, and the names of
// its columns (empty for a sequence, whose columns are numbered).
std::vector<double> seriesValues(const RTC::TimedDoubleSeq& sample);
std::vector<double> seriesValues(const RTC::TimedPose3D& sample);
std::vector<double> seriesValues(const RTC::TimedAcceleration3D& sample);
std::vector<double> seriesValues(const RTC::TimedAngularVelocity3D& sample);
std::vector<std::string> seriesLabels(const std::string& dataType);

// Standard base64 (RFC 4648, with padding) of bytes.
std::string base64(const std::string& bytes);

}  // namespace quillon

#pragma once
// What the tools that show or save samples make of them alike: pictures as
// PNG, a point as floats and red, green and blue bytes, and the values of
// numeric samples with the names of their columns.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>

#include <cstddef>
#include <string>
#include <vector>

namespace quillon {

// The image as a picture file in out: "bitmap" images (or an empty format)
// of 24 bits per pixel in blue, green, red order, or of 8 bits of grey, top
// row first, are encoded as PNG; an image whose format is already "png" or
// "jpeg" passes as it is. Returns the picture's MIME type, or "" with the
// reason in error (out is then left empty).
std::string encodeImage(const RTC::CameraImage& image, std::string& out, std::string& error);

// Which colour component of a point holds red. The plug-in's depth
// component gives each point its pixel's blue, green and red, in that order.
enum class ColourOrder { BlueGreenRed, RedGreenBlue };

// "bgr" or "rgb", as the tools' --cloud-colours takes it; false for other text.
bool parseColourOrder(const std::string& text, ColourOrder& order);

struct Rgb {
  unsigned char red, green, blue;
};

// The point's colour, each component clamped to 0..255 (NaN gives 0).
Rgb pointColour(const RTC::RGBColour& colour, ColourOrder order);

// Bytes of one point as the tools write it: x, y, z as little-endian 32-bit
// floats, then red, green and blue as bytes.
constexpr std::size_t kPointBytes = 15;
void appendPoint(const RTC::PointCloudPoint& point, ColourOrder order, std::string& out);

// The values a row of numbers holds for each numeric type, and the names of
// its columns (empty for a sequence, whose columns are numbered).
std::vector<double> seriesValues(const RTC::TimedDoubleSeq& sample);
std::vector<double> seriesValues(const RTC::TimedPose3D& sample);
std::vector<double> seriesValues(const RTC::TimedAcceleration3D& sample);
std::vector<double> seriesValues(const RTC::TimedAngularVelocity3D& sample);
std::vector<std::string> seriesLabels(const std::string& dataType);

}  // namespace quillon

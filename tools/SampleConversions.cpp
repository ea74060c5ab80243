/*
 * Turns received samples into forms that can be shown or saved: a camera image into the bytes of a
 * picture file with its MIME type, a cloud point into a fixed-size binary record, and a numeric
 * sample into a row of doubles. The functions keep no state between calls. The rows from
 * seriesValues and the names from seriesLabels are tied by position alone, so their order and
 * number must change together.
 */
#include "tools/SampleConversions.h"

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quillon {
namespace {

unsigned char colourByte(double component) {
  if (!(component > 0.0)) return 0;  // also NaN
  // The range is tested first because converting a double that does not fit the byte is undefined.
  // Values inside it lose their fraction: 254.9 gives 254.
  if (component >= 255.0) return 255;
  return static_cast<unsigned char>(component);
}

void appendFloat(std::string& out, double value) {
  const float f = static_cast<float>(value);
  std::uint32_t bits;
  // Copying the bits and shifting them out low byte first gives the same output on any host byte
  // order. 1.0 has the bits 0x3f800000 and is written as 00 00 80 3f.
  std::memcpy(&bits, &f, sizeof bits);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((bits >> shift) & 0xff));
}

}  // namespace

std::string encodeImage(const RTC::CameraImage& image, std::string& out, std::string& error) {
  out.clear();
  const std::string format = static_cast<const char*>(image.format);
  // The pixels already hold a compressed file here, so width, height and bpp play no part.
  if (format == "png" || format == "jpeg") {
    out.assign(reinterpret_cast<const char*>(image.pixels.get_buffer()), image.pixels.length());
    return "image/" + format;
  }
  if (!format.empty() && format != "bitmap") {
    error = "images of format '" + format + "' are not shown";
    return "";
  }
  png_image png;
  // libpng's simplified interface wants the structure zeroed, with version set, before it is used.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  if (image.bpp == 24) {
    png.format = PNG_FORMAT_BGR;
  } else if (image.bpp == 8) {
    png.format = PNG_FORMAT_GRAY;
  } else {
    error = "bitmaps of " + std::to_string(image.bpp) + " bits per pixel are not shown";
    return "";
  }
  png.flags = PNG_IMAGE_FLAG_FAST;
  const std::size_t expected = static_cast<std::size_t>(PNG_IMAGE_SIZE(png));
  // The encoder takes its read length from the dimensions and not from the sequence, so a short
  // buffer must be stopped here. A 640x480 image needs 640 * 3 * 480 = 921600 bytes at 24 bits and
  // 307200 at 8.
  if (image.width == 0 || image.height == 0 || image.pixels.length() != expected) {
    error = "a " + std::to_string(image.width) + "x" + std::to_string(image.height) + " image of " +
            std::to_string(image.bpp) + " bits per pixel needs " + std::to_string(expected) + " bytes, not " +
            std::to_string(image.pixels.length());
    return "";
  }
  // An upper bound for the encoded file. The write call takes size as the capacity and sets it to
  // the bytes written, hence the second resize afterwards.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png);
  out.resize(size);
  if (!png_image_write_to_memory(&png, &out[0], &size, 0, image.pixels.get_buffer(), 0, nullptr)) {
    error = std::string("PNG encoding failed: ") + png.message;
    out.clear();
    return "";
  }
  out.resize(size);
  return "image/png";
}

bool parseColourOrder(const std::string& text, ColourOrder& order) {
  if (text == "bgr") {
    order = ColourOrder::BlueGreenRed;
  } else if (text == "rgb") {
    order = ColourOrder::RedGreenBlue;
  } else {
    return false;
  }
  return true;
}

Rgb pointColour(const RTC::RGBColour& colour, ColourOrder order) {
  // Only red and blue trade places. With r=30, g=20, b=10, BlueGreenRed gives red 10, green 20 and
  // blue 30.
  const bool bgr = order == ColourOrder::BlueGreenRed;
  return Rgb{colourByte(bgr ? colour.b : colour.r), colourByte(colour.g), colourByte(bgr ? colour.r : colour.b)};
}

// Three floats of 4 bytes and three colour bytes make the 15 of kPointBytes; a change to this
// layout must change that constant too.
void appendPoint(const RTC::PointCloudPoint& point, ColourOrder order, std::string& out) {
  appendFloat(out, point.point.x);
  appendFloat(out, point.point.y);
  appendFloat(out, point.point.z);
  const Rgb colour = pointColour(point.colour, order);
  out.push_back(static_cast<char>(colour.red));
  out.push_back(static_cast<char>(colour.green));
  out.push_back(static_cast<char>(colour.blue));
}

std::vector<double> seriesValues(const RTC::TimedDoubleSeq& sample) {
  return std::vector<double>(sample.data.get_buffer(), sample.data.get_buffer() + sample.data.length());
}

std::vector<double> seriesValues(const RTC::TimedPose3D& sample) {
  const RTC::Pose3D& p = sample.data;
  return {p.position.x, p.position.y, p.position.z, p.orientation.r, p.orientation.p, p.orientation.y};
}

std::vector<double> seriesValues(const RTC::TimedAcceleration3D& sample) {
  return {sample.data.ax, sample.data.ay, sample.data.az};
}

std::vector<double> seriesValues(const RTC::TimedAngularVelocity3D& sample) {
  return {sample.data.avx, sample.data.avy, sample.data.avz};
}

std::vector<std::string> seriesLabels(const std::string& dataType) {
  if (dataType == "IDL:RTC/TimedPose3D:1.0") return {"x", "y", "z", "roll", "pitch", "yaw"};
  if (dataType == "IDL:RTC/TimedAcceleration3D:1.0") return {"ax", "ay", "az"};
  if (dataType == "IDL:RTC/TimedAngularVelocity3D:1.0") return {"avx", "avy", "avz"};
  // Sequences end up here as well as unknown types, since their length varies from sample to
  // sample.
  return {};
}

}  // namespace quillon

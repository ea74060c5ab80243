#include "tools/view/FrameEncoding.h"

#include <openssl/evp.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace quillon {
namespace {

void appendFloat(std::string& out, double value) {
  const float f = static_cast<float>(value);
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((bits >> shift) & 0xff));
}

char colourByte(double component) {
  if (!(component > 0.0)) return 0;  // also NaN
  if (component >= 255.0) return static_cast<char>(255);
  return static_cast<char>(static_cast<unsigned char>(component));
}

bool finitePoint(const RTC::Point3D& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

}  // namespace

double sampleSeconds(const RTC::Time& tm) { return tm.sec + tm.nsec * 1e-9; }

std::string encodeImage(const RTC::CameraImage& image, std::string& out, std::string& error) {
  out.clear();
  const std::string format = static_cast<const char*>(image.format);
  if (format == "png" || format == "jpeg") {
    out.assign(reinterpret_cast<const char*>(image.pixels.get_buffer()), image.pixels.length());
    return "image/" + format;
  }
  if (!format.empty() && format != "bitmap") {
    error = "images of format '" + format + "' are not shown";
    return "";
  }
  png_image png;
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
  if (image.width == 0 || image.height == 0 || image.pixels.length() != expected) {
    error = "a " + std::to_string(image.width) + "x" + std::to_string(image.height) + " image of " +
            std::to_string(image.bpp) + " bits per pixel needs " + std::to_string(expected) + " bytes, not " +
            std::to_string(image.pixels.length());
    return "";
  }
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

std::size_t cloudFrame(const RTC::PointCloud& cloud, ColourOrder order, std::size_t maxPoints,
                       std::string& out) {
  out.clear();
  const std::size_t total = cloud.points.length();
  if (total == 0 || maxPoints == 0) return 0;
  const std::size_t taken = std::min(total, maxPoints);
  out.reserve(taken * kCloudPointBytes);
  std::size_t written = 0;
  for (std::size_t k = 0; k < taken; ++k) {
    // Evenly spread over the cloud: the k-th of taken points.
    const RTC::PointCloudPoint& p = cloud.points[static_cast<CORBA::ULong>(k * total / taken)];
    if (!finitePoint(p.point)) continue;
    appendFloat(out, p.point.x);
    appendFloat(out, p.point.y);
    appendFloat(out, p.point.z);
    const bool bgr = order == ColourOrder::BlueGreenRed;
    out.push_back(colourByte(bgr ? p.colour.b : p.colour.r));
    out.push_back(colourByte(p.colour.g));
    out.push_back(colourByte(bgr ? p.colour.r : p.colour.b));
    ++written;
  }
  return written;
}

std::vector<PolarPoint> scanPoints(const RTC::RangeData& scan) {
  std::vector<PolarPoint> points;
  points.reserve(scan.ranges.length());
  for (CORBA::ULong i = 0; i < scan.ranges.length(); ++i) {
    const double range = scan.ranges[i];
    if (!std::isfinite(range) || range <= 0.0) continue;
    points.push_back(PolarPoint{scan.config.minAngle + i * scan.config.angularRes, range});
  }
  return points;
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
  return {};
}

std::string base64(const std::string& bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&text[0]),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(n));
  return text;
}

}  // namespace quillon

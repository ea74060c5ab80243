/*
 * Converts samples into compact forms for a page. Clouds are thinned to a point limit and packed
 * as bytes, scans become angle and range pairs, and base64() makes bytes fit for JSON text. The
 * functions keep no state; cloudFrame() writes into the caller's string so that its memory can be
 * reused.
 */
#include "tools/view/FrameEncoding.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>

namespace quillon {
namespace {

bool finitePoint(const RTC::Point3D& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

}  // namespace

double sampleSeconds(const RTC::Time& tm) { return tm.sec + tm.nsec * 1e-9; }

std::size_t cloudFrame(const RTC::PointCloud& cloud, ColourOrder order, std::size_t maxPoints,
                       std::string& out) {
  out.clear();
  const std::size_t total = cloud.points.length();
  if (total == 0 || maxPoints == 0) return 0;
  const std::size_t taken = std::min(total, maxPoints);
  out.reserve(taken * kCloudPointBytes);
  std::size_t written = 0;
  // With total 10 and taken 4 the indices are 0, 2, 5 and 7. A point that is not finite is skipped
  // without a substitute, so written can be less than taken.
  for (std::size_t k = 0; k < taken; ++k) {
    // Evenly spread over the cloud: the k-th of taken points.
    const RTC::PointCloudPoint& p = cloud.points[static_cast<CORBA::ULong>(k * total / taken)];
    if (!finitePoint(p.point)) continue;
    appendPoint(p, order, out);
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
    // The bearing comes from i, which counts skipped readings too. With minAngle -1 and angularRes
    // 0.5, reading 2 lies at 0 even when reading 1 was left out.
    points.push_back(PolarPoint{scan.config.minAngle + i * scan.config.angularRes, range});
  }
  return points;
}

std::string base64(const std::string& bytes) {
  // Every started group of 3 bytes becomes 4 characters, and EVP_EncodeBlock adds a terminating
  // zero, hence the extra byte. For 4 bytes that is 9, of which n counts 8; the resize drops the
  // zero.
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&text[0]),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(n));
  return text;
}

}  // namespace quillon

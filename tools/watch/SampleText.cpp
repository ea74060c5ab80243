/*
 * Turns a sample of a supported data type into one line of text that begins with its time. Poses,
 * accelerations, angular velocities and number sequences are printed in full, while pictures,
 * point clouds and scans are reduced to figures computed from their data. The functions keep no
 * state, and an empty sample still gives a line.
 */
#include "tools/watch/SampleText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "tools/watch/Snapshots.h"

namespace quillon {
namespace {

std::string stamp(const RTC::Time& tm) { return "t=" + timeText(tm); }

// Gives "(1.0000, 2.5000, -3.0000)" for 1, 2.5 and -3. Very large values are cut at the buffer's
// end, not written past it.
std::string triple(double a, double b, double c) {
  char buf[96];
  std::snprintf(buf, sizeof(buf), "(%.4f, %.4f, %.4f)", a, b, c);
  return buf;
}

}  // namespace

std::string describe(const RTC::TimedPose3D& v) {
  return stamp(v.tm) + " position=" + triple(v.data.position.x, v.data.position.y, v.data.position.z) +
         " orientation=" + triple(v.data.orientation.r, v.data.orientation.p, v.data.orientation.y);
}

std::string describe(const RTC::TimedAcceleration3D& v) {
  return stamp(v.tm) + " acceleration=" + triple(v.data.ax, v.data.ay, v.data.az);
}

std::string describe(const RTC::TimedAngularVelocity3D& v) {
  return stamp(v.tm) + " angular velocity=" + triple(v.data.avx, v.data.avy, v.data.avz);
}

std::string describe(const RTC::TimedDoubleSeq& v) {
  std::ostringstream out;
  out << stamp(v.tm) << " [";
  for (CORBA::ULong i = 0; i < v.data.length(); ++i) {
    char buf[32];
    // The separator goes before each element but the first: 1 and 2 give "[1.0000, 2.0000]", no
    // elements "[]".
    std::snprintf(buf, sizeof(buf), "%s%.4f", i == 0 ? "" : ", ", v.data[i]);
    out << buf;
  }
  out << "]";
  return out.str();
}

std::string describe(const RTC::CameraImage& v) {
  double sum[3] = {0, 0, 0};
  // Whole pixels only: of 7 bytes, 6 are summed and the last is ignored.
  CORBA::ULong pixels = v.pixels.length() / 3;
  for (CORBA::ULong i = 0; i < pixels * 3; ++i) sum[i % 3] += v.pixels[i];
  std::ostringstream out;
  out << stamp(v.tm) << " " << v.width << "x" << v.height << " " << v.bpp << " bpp "
      << static_cast<const char*>(v.format);
  // Without a whole pixel the means would divide by zero, so the line ends after the format.
  if (pixels > 0) {
    char buf[96];
    std::snprintf(buf, sizeof(buf), " mean BGR=(%.0f, %.0f, %.0f)", sum[0] / pixels, sum[1] / pixels,
                  sum[2] / pixels);
    out << buf;
  }
  return out.str();
}

std::string describe(const RTC::PointCloud& v) {
  std::ostringstream out;
  out << stamp(v.tm) << " " << v.points.length() << " points";
  if (v.points.length() > 0) {
    double nearest = INFINITY;
    for (CORBA::ULong i = 0; i < v.points.length(); ++i) {
      const RTC::Point3D& p = v.points[i].point;
      // The order of the arguments matters: a NaN distance compares false and leaves nearest as it
      // was. If all are NaN, "inf" is printed.
      nearest = std::min(nearest, std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z));
    }
    // Middle by index, not by place: of 5 points the one at index 2.
    const RTC::PointCloudPoint& c = v.points[v.points.length() / 2];
    char buf[160];
    // The string from triple() lives until the end of this statement, so its c_str() stays valid
    // for the call.
    std::snprintf(buf, sizeof(buf), ", nearest %.3f, middle point %s colour (%.0f, %.0f, %.0f)",
                  nearest, triple(c.point.x, c.point.y, c.point.z).c_str(), c.colour.r, c.colour.g,
                  c.colour.b);
    out << buf;
  }
  return out.str();
}

std::string describe(const RTC::RangeData& v) {
  std::ostringstream out;
  out << stamp(v.tm) << " " << v.ranges.length() << " ranges";
  if (v.ranges.length() > 0) {
    // Both start from the first reading, so the loop begins at 1.
    double lo = v.ranges[0], hi = v.ranges[0];
    for (CORBA::ULong i = 1; i < v.ranges.length(); ++i) {
      lo = std::min(lo, static_cast<double>(v.ranges[i]));
      hi = std::max(hi, static_cast<double>(v.ranges[i]));
    }
    char buf[160];
    std::snprintf(buf, sizeof(buf), " in [%.3f, %.3f] m, angles [%.3f, %.3f] step %.4f rad", lo, hi,
                  v.config.minAngle, v.config.maxAngle, v.config.angularRes);
    out << buf;
  }
  return out.str();
}

}  // namespace quillon

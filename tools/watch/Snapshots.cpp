#include "tools/watch/Snapshots.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "components/TimeStamp.h"

namespace quillon {

namespace {

bool madeFrom(float t, const RTC::Time& tm) {
  const SimTime made = timeStampFromSimulationTime(t);
  return made.sec == tm.sec && made.nsec == tm.nsec;
}

// The shortest decimal within one unit in the last place of t is the time
// the host's steps meant (1.05 for 1.049999952, 0.45 for the 0.45000002 that
// nine steps of 0.05 give): a float cannot tell them apart, and a time with
// more digits than that it cannot hold.
std::string shortestTime(float t) {
  const double ulp = static_cast<double>(std::nextafter(t, 1e30f)) - static_cast<double>(t);
  char text[32];
  for (int digits = 1; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(t));
    if (std::fabs(std::strtod(text, nullptr) - static_cast<double>(t)) <= ulp) break;
  }
  return text;
}

}  // namespace

RTC::Time shownTime(const RTC::Time& tm) {
  // The stamp's float multiplications lose digits, so that neighbouring
  // floats may make the same stamp: the one with the shortest time is meant.
  float t = static_cast<float>(static_cast<double>(tm.sec) + static_cast<double>(tm.nsec) * 1e-9);
  t = std::nextafter(std::nextafter(t, 0.0f), 0.0f);
  std::string best;
  for (int i = 0; i < 5; ++i, t = std::nextafter(t, 1e30f)) {
    if (!(t >= 0.0f) || !madeFrom(t, tm)) continue;
    const std::string text = shortestTime(t);
    if (best.empty() || text.size() < best.size()) best = text;
  }
  if (best.empty()) return tm;
  const double shortest = std::strtod(best.c_str(), nullptr);
  const double whole = std::floor(shortest);
  RTC::Time shown;
  shown.sec = static_cast<CORBA::ULong>(whole);
  long long nsec = std::llround((shortest - whole) * 1e9);
  if (nsec >= 1000000000LL) {
    shown.sec += 1;
    nsec -= 1000000000LL;
  }
  shown.nsec = static_cast<CORBA::ULong>(nsec);
  return shown;
}

std::string timeText(const RTC::Time& stamp) {
  const RTC::Time tm = shownTime(stamp);
  char text[32];
  std::snprintf(text, sizeof text, "%u.%09u", static_cast<unsigned>(tm.sec), static_cast<unsigned>(tm.nsec));
  return text;
}

std::string snapshotName(const std::string& instance, const std::string& port, const RTC::Time& stamp,
                         const std::string& extension) {
  const RTC::Time tm = shownTime(stamp);
  char time[32];
  std::snprintf(time, sizeof time, "%06u.%09u", static_cast<unsigned>(tm.sec), static_cast<unsigned>(tm.nsec));
  return instance + "-" + port + "-" + time + "." + extension;
}

// The frame of the plug-in's depth clouds: PointCloud carries none.
const char* const kPlyFrameComment =
    "comment frame of DepthRTC clouds: x along the sensor's view, y to the right and z up in its picture "
    "(left-handed); distances in depth-buffer units, 0 at the near and 1 at the far clipping plane, not metres\n";

void plyCloud(const RTC::PointCloud& cloud, ColourOrder order, const std::string& comment, std::string& out) {
  const CORBA::ULong n = cloud.points.length();
  out = "ply\nformat binary_little_endian 1.0\ncomment " + comment + "\n" + kPlyFrameComment + "element vertex " +
        std::to_string(n) +
        "\nproperty float x\nproperty float y\nproperty float z\n"
        "property uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n";
  out.reserve(out.size() + n * kPointBytes);
  for (CORBA::ULong i = 0; i < n; ++i) {
    appendPoint(cloud.points[i], order, out);
  }
}

void scanCsv(const RTC::RangeData& scan, std::string& out) {
  out = "time,angle,range\n";
  const std::string time = timeText(scan.tm);
  for (CORBA::ULong i = 0; i < scan.ranges.length(); ++i) {
    out += time;
    out += ',';
    // With minAngle -1.5 and angularRes 0.5, reading 2 lies at -0.5.
    out += csvNumber(scan.config.minAngle + i * scan.config.angularRes);
    out += ',';
    out += csvNumber(scan.ranges[i]);
    out += '\n';
  }
}

std::string seriesCsvHeader(const std::vector<std::string>& labels, std::size_t width) {
  std::string header = "time";
  if (labels.empty()) {
    for (std::size_t i = 0; i < width; ++i) header += ",value" + std::to_string(i);
  } else {
    for (const std::string& label : labels) header += "," + label;
  }
  return header + "\n";
}

void appendSeriesCsvRow(const RTC::Time& tm, const std::vector<double>& values, std::string& out) {
  out += timeText(tm);
  for (double v : values) {
    out += ',';
    out += csvNumber(v);
  }
  out += '\n';
}

std::string csvNumber(double value) {
  char text[40];
  // 15 digits read back exactly for most values met in practice; 17 always do.
  for (int digits = 15; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    // 0.1 stops at 15 digits as "0.1", while 0.1 + 0.2 needs 17. NaN never equals itself, so it
    // runs through all three rounds and still leaves "nan".
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

}  // namespace quillon

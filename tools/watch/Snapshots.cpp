#include "tools/watch/Snapshots.h"

#include <cstdio>
#include <cstdlib>

namespace quillon {

std::string timeText(const RTC::Time& tm) {
  char text[32];
  std::snprintf(text, sizeof text, "%u.%09u", static_cast<unsigned>(tm.sec), static_cast<unsigned>(tm.nsec));
  return text;
}

std::string instanceName(const std::string& component) {
  const std::string::size_type slash = component.rfind('/');
  std::string name = slash == std::string::npos ? component : component.substr(slash + 1);
  const std::string kind = ".rtc";
  if (name.size() > kind.size() && name.compare(name.size() - kind.size(), kind.size(), kind) == 0)
    name.resize(name.size() - kind.size());
  return name;
}

std::string snapshotName(const std::string& instance, const std::string& port, const RTC::Time& tm,
                         const std::string& extension) {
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
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

}  // namespace quillon

/*
 * Builds the JSON texts sent to the page; the functions keep no state of their own. streamKind()
 * decides from the data type which builder fits a stream. Images and clouds are encoded into the
 * caller's scratch buffer and then written as base64, while scans and series become plain arrays
 * of numbers. Every builder ends in text(), which replaces bytes that are not UTF-8.
 */
#include "tools/view/StreamEvents.h"

#include <nlohmann/json.hpp>

#include <cmath>

#include "tools/SampleConversions.h"

namespace quillon {
namespace {

using nlohmann::json;

// JSON has no NaN or infinity. A null in their place keeps the position, so the values after it
// stay in their own column.
json number(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }

// Names come from other processes: bytes that are not UTF-8 must not make
// the dump throw.
std::string text(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

// The whole id must match, version suffix included; any other type becomes None, and Subscriptions
// skips such a port.
StreamKind streamKind(const std::string& dataType) {
  if (dataType == "IDL:RTC/CameraImage:1.0") return StreamKind::Image;
  if (dataType == "IDL:RTC/PointCloud:1.0") return StreamKind::Cloud;
  if (dataType == "IDL:RTC/RangeData:1.0") return StreamKind::Scan;
  if (dataType == "IDL:RTC/TimedDoubleSeq:1.0" || dataType == "IDL:RTC/TimedPose3D:1.0" ||
      dataType == "IDL:RTC/TimedAcceleration3D:1.0" || dataType == "IDL:RTC/TimedAngularVelocity3D:1.0")
    return StreamKind::Series;
  return StreamKind::None;
}

const char* kindName(StreamKind kind) {
  switch (kind) {
    case StreamKind::Image:
      return "image";
    case StreamKind::Cloud:
      return "cloud";
    case StreamKind::Scan:
      return "scan";
    case StreamKind::Series:
      return "series";
    case StreamKind::None:
      break;
  }
  return "none";
}

// Position matters, as the names label values by index: "a, b c,,d" gives "a", "b", "" and "d",
// the empty item holding its place. An empty list gives no names, and a comma at the very end adds
// none.
std::vector<std::string> jointListNames(const std::string& list) {
  std::vector<std::string> names;
  std::size_t begin = 0;
  while (begin < list.size()) {
    std::size_t end = list.find(',', begin);
    if (end == std::string::npos) end = list.size();
    const std::string item = list.substr(begin, end - begin);
    const std::size_t first = item.find_first_not_of(" \t\r\n");
    // When the word runs to the end of the item, find_first_of gives npos; npos - first is still
    // longer than what is left, and substr cuts it to the end.
    names.push_back(first == std::string::npos ? ""
                                               : item.substr(first, item.find_first_of(" \t\r\n", first) - first));
    begin = end + 1;
  }
  return names;
}

// A TimedDoubleSeq says nothing of what it measures, so there the port's name decides, and a name
// not listed gives "". For the other types the data type is enough.
std::string seriesUnits(const std::string& dataType, const std::string& port) {
  if (dataType == "IDL:RTC/TimedAcceleration3D:1.0") return "m/s²";
  if (dataType == "IDL:RTC/TimedAngularVelocity3D:1.0") return "rad/s";
  if (dataType == "IDL:RTC/TimedPose3D:1.0") return "m (x, y, z), rad (roll, pitch, yaw)";
  if (dataType == "IDL:RTC/TimedDoubleSeq:1.0") {
    if (port == "currentPosition") return "rad (m for a prismatic joint)";
    if (port == "currentVelocity") return "rad/s (m/s for a prismatic joint)";
    if (port == "currentForce") return "N·m (N for a prismatic joint)";
  }
  return "";
}

std::string streamsJson(const std::vector<StreamInfo>& streams) {
  json list = json::array();
  for (const StreamInfo& s : streams) {
    // Labels set on the stream win; without them the data type's own are sent, so the caller need
    // not fill them in.
    list.push_back({{"id", s.id},
                    {"component", s.component},
                    {"port", s.port},
                    {"type", s.dataType},
                    {"kind", kindName(s.kind)},
                    {"labels", s.labels.empty() ? seriesLabels(s.dataType) : s.labels},
                    {"units", seriesUnits(s.dataType, s.port)}});
  }
  return text(json{{"streams", list}});
}

std::string imageJson(const std::string& id, const RTC::CameraImage& image, std::string& scratch,
                      std::string& error) {
  // An empty MIME type is the sign of failure: error then holds the reason, and scratch must not
  // be used.
  const std::string mime = encodeImage(image, scratch, error);
  if (mime.empty()) return "";
  return text(json{{"id", id},
                   {"t", sampleSeconds(image.tm)},
                   {"width", image.width},
                   {"height", image.height},
                   {"mime", mime},
                   {"data", base64(scratch)}});
}

std::string cloudJson(const std::string& id, const RTC::PointCloud& cloud, ColourOrder order,
                      std::size_t maxPoints, std::string& scratch) {
  // Has to run before the JSON is put together, as it fills the scratch that base64() reads below
  // and gives the count of points.
  const std::size_t points = cloudFrame(cloud, order, maxPoints, scratch);
  return text(json{{"id", id}, {"t", sampleSeconds(cloud.tm)}, {"points", points}, {"data", base64(scratch)}});
}

std::string scanJson(const std::string& id, const RTC::RangeData& scan) {
  json angles = json::array();
  json ranges = json::array();
  // Both arrays grow by one per point, so index i in each belongs to the same point.
  for (const PolarPoint& p : scanPoints(scan)) {
    angles.push_back(p.angle);
    ranges.push_back(p.range);
  }
  return text(json{{"id", id},
                   {"t", sampleSeconds(scan.tm)},
                   {"maxRange", number(scan.config.maxRange)},
                   {"angles", angles},
                   {"ranges", ranges}});
}

// The time comes first, then the values in order: t = 1.5 with 2.0 and NaN gives [1.5,2.0,null].
std::string seriesRowJson(double t, const std::vector<double>& values) {
  json row = json::array({t});
  for (double v : values) row.push_back(number(v));
  return text(row);
}

std::string simulationJson(double time, SimulationState state, bool reachable, const std::string& message) {
  // An unreachable simulator tells no time: none is shown, not a stale one.
  return text(json{{"time", reachable ? number(time) : json(nullptr)}, {"state", stateName(state)}, {"reachable", reachable},
                   {"message", message}});
}

}  // namespace quillon

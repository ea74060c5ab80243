#pragma once
// The messages the page receives, as JSON texts: the list of streams, one
// frame of an image, cloud or scan stream, one row of a time series, and the
// simulation's time and state.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>

#include <string>
#include <vector>

#include "tools/view/FrameEncoding.h"
#include "tools/view/SimulationState.h"

namespace quillon {

enum class StreamKind { Image, Cloud, Scan, Series, None };

// How the page shows samples of the data type (a repository id).
StreamKind streamKind(const std::string& dataType);
// "image", "cloud", "scan", "series".
const char* kindName(StreamKind kind);

struct StreamInfo {
  std::string id;         // the port's full name, "<instance>.<port>"
  std::string component;  // its naming path
  std::string port;       // the port's own name
  std::string dataType;
  StreamKind kind = StreamKind::None;
  std::vector<std::string> labels;  // of a series' values; empty: those of its data type
};

// The names of a joint list as the robot component reads its configuration:
// items separated by ",", each its first white-space-delimited word.
std::vector<std::string> jointListNames(const std::string& list);
// The units of a series' values, in words, from its data type and port.
std::string seriesUnits(const std::string& dataType, const std::string& port);

// {"streams":[{"id","component","port","type","kind","labels","units"}...]}
std::string streamsJson(const std::vector<StreamInfo>& streams);

// {"id","t","width","height","mime","data"(base64)}; "" with the reason in
// error when the image cannot be shown. scratch keeps its capacity between calls.
std::string imageJson(const std::string& id, const RTC::CameraImage& image, std::string& scratch,
                      std::string& error);
// {"id","t","points","data"(base64 of the frame)}.
std::string cloudJson(const std::string& id, const RTC::PointCloud& cloud, ColourOrder order,
                      std::size_t maxPoints, std::string& scratch);
// {"id","t","maxRange","angles":[...],"ranges":[...]}.
std::string scanJson(const std::string& id, const RTC::RangeData& scan);
// [t, v0, v1, ...]; values that are not finite become null.
std::string seriesRowJson(double t, const std::vector<double>& values);
// {"time","state","reachable","message"}; time is null while not reachable.
std::string simulationJson(double time, SimulationState state, bool reachable, const std::string& message);

}  // namespace quillon

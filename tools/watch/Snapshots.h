#pragma once
// What snapshot files of samples are called and hold: point clouds as binary
// PLY, range scans and rows of numeric samples as CSV, each with the
// sample's simulated time. Pictures are PNG, as the shared conversions make
// them.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>

#include <cstddef>
#include <string>
#include <vector>

#include "tools/ComponentNames.h"
#include "tools/SampleConversions.h"

namespace quillon {

// The time stamp as the tools show it. A stamp that the plug-in made from a
// single-precision simulation time (1.049999952 from the float nearest 1.05)
// is shown as the shortest decimal within one unit in the float's last place
// (1.050000000), the time the host's steps make; any other stamp is shown as
// it is.
RTC::Time shownTime(const RTC::Time& tm);

// "12.050000000": the shown time's seconds and nanoseconds.
std::string timeText(const RTC::Time& tm);

// "<instance>-<port>-<seconds, at least six digits>.<nanoseconds>.<extension>"
// of the shown time, so that a port's files sort by time.
std::string snapshotName(const std::string& instance, const std::string& port, const RTC::Time& tm,
                         const std::string& extension);

// The cloud as a binary little-endian PLY in out: one vertex per point, in
// the cloud's order, every point kept, with float x, y, z and uchar red,
// green, blue; comment (one line) goes into the header.
void plyCloud(const RTC::PointCloud& cloud, ColourOrder order, const std::string& comment, std::string& out);

// The scan as CSV in out: the header "time,angle,range", then one row per
// reading as it came (no return included), its bearing counted from
// config.minAngle in steps of config.angularRes.
void scanCsv(const RTC::RangeData& scan, std::string& out);

// The header of a CSV of numeric samples: "time", then the labels, or
// value0, value1, ... for a sequence of width values (labels empty).
std::string seriesCsvHeader(const std::vector<std::string>& labels, std::size_t width);

// Appends one row to out: the time, then the values.
void appendSeriesCsvRow(const RTC::Time& tm, const std::vector<double>& values, std::string& out);

// The shortest decimal text that reads back as the same double ("inf",
// "-inf", "nan" for the others).
std::string csvNumber(double value);

}  // namespace quillon

#pragma once
// Saves the samples of one port into a folder, beside the lines the watch
// prints: a PNG file per picture, a PLY file per point cloud and a CSV file
// per range scan, and for numeric samples one CSV file per run of the
// simulation, a row per sample. Files are named by component, port and
// simulated time and never overwrite a file already there.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>

#include <cstddef>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "tools/SampleConversions.h"
#include "tools/SampleInlet.h"

namespace quillon {

// Makes the folder (and its parents) unless it exists; false with the
// reason in error when it is not a folder this process can write into.
bool prepareSnapshotFolder(const std::string& folder, std::string& error);

struct SnapshotTarget {
  std::string folder;
  std::string component;  // instance name or naming path
  std::string port;
  std::string dataType;   // the port's repository id
  unsigned every = 1;     // one sample in every
  ColourOrder cloudColours = ColourOrder::BlueGreenRed;
};

class SnapshotSaver : public SampleVisitor {
 public:
  // A sample that cannot be converted is told on problems, once until one is
  // saved again. A file that cannot be made or written (a full disk) stops
  // the saving: the file's partial contents are removed (a series keeps its
  // complete rows), one line names it and the error, and stopped() is true.
  SnapshotSaver(const SnapshotTarget& target, std::ostream& problems);
  ~SnapshotSaver() override;
  SnapshotSaver(const SnapshotSaver&) = delete;
  SnapshotSaver& operator=(const SnapshotSaver&) = delete;

  void visit(const RTC::TimedDoubleSeq& sample) override;
  void visit(const RTC::TimedPose3D& sample) override;
  void visit(const RTC::TimedAcceleration3D& sample) override;
  void visit(const RTC::TimedAngularVelocity3D& sample) override;
  void visit(const RTC::CameraImage& sample) override;
  void visit(const RTC::PointCloud& sample) override;
  void visit(const RTC::RangeData& sample) override;

  // Samples saved so far: files for pictures, clouds and scans, rows for numbers.
  std::size_t saved() const { return saved_; }
  // Whether a write failed, after which nothing more is saved.
  bool stopped() const { return stopped_; }

 private:
  bool keep();
  void save(const RTC::Time& tm, const std::string& extension, const std::string& bytes);
  void row(const RTC::Time& tm, const std::vector<double>& values);
  void closeSeries();
  void failed(const std::string& what);
  void succeeded();
  void stop(const std::string& what, const std::string& path, int error);

  SnapshotTarget target_;
  std::string instance_;
  std::ostream& problems_;
  unsigned long seen_ = 0;
  std::size_t saved_ = 0;
  bool failing_ = false;
  bool stopped_ = false;
  std::string scratch_;
  std::string error_;
  // The numeric samples' file of this run, its last time and width.
  std::FILE* series_ = nullptr;
  std::string seriesPath_;
  long seriesBytes_ = 0;  // what its complete rows (and header) hold
  RTC::Time seriesTime_;
  std::size_t seriesWidth_ = 0;
};

}  // namespace quillon

#pragma once
// A tool's input port for one of the data types the simulator's components
// write, made for the data type that an output port's profile names.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>
#include <rtm/InPort.h>

#include <climits>
#include <memory>
#include <string>

namespace quillon {

// Receives samples of each type.
class SampleVisitor {
 public:
  virtual ~SampleVisitor() {}
  virtual void visit(const RTC::TimedDoubleSeq& sample) = 0;
  virtual void visit(const RTC::TimedPose3D& sample) = 0;
  virtual void visit(const RTC::TimedAcceleration3D& sample) = 0;
  virtual void visit(const RTC::TimedAngularVelocity3D& sample) = 0;
  virtual void visit(const RTC::CameraImage& sample) = 0;
  virtual void visit(const RTC::PointCloud& sample) = 0;
  virtual void visit(const RTC::RangeData& sample) = 0;
};

class SampleInlet {
 public:
  virtual ~SampleInlet() {}
  virtual RTC::InPortBase& port() = 0;
  // Reads the samples that arrived since the last call, oldest first, at
  // most `most` of them, and hands each to visitor; returns how many. Those
  // beyond `most` wait for the next call.
  virtual int readNew(SampleVisitor& visitor, long most) = 0;
  int readNew(SampleVisitor& visitor) { return readNew(visitor, LONG_MAX); }
  // Hands the last sample read to visitor again; false before the first.
  virtual bool revisit(SampleVisitor& visitor) = 0;
};

// Whether an inlet can be made for the repository id (e.g. "IDL:RTC/CameraImage:1.0").
bool inletTypeKnown(const std::string& dataType);

// An inlet whose port is named portName; null for a data type it does not know.
// The manager must be initialised: a port registers with its object adapter.
std::unique_ptr<SampleInlet> makeInlet(const std::string& dataType, const std::string& portName);

}  // namespace quillon

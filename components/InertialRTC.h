/*
 * Lets one component template serve two sensors by taking everything that differs from a Kind of
 * static members, resolved at compile time. The template fills a Kind::Data through Kind::store
 * and sends it through a port named by Kind::portName(). GyroRTC derives from its instantiation
 * and adds only a constructor.
 */
#pragma once
// The accelerometer and the gyro component: one implementation reading one
// three-float message per execution from the sensor model's tube, told apart
// by a kind that gives the data type, the port name and the texts.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>
#include <rtm/Manager.h>
#include <rtm/DataFlowComponentBase.h>
#include <rtm/DataOutPort.h>

#include <string>

#include "components/LostReaderOutPort.h"

// A kind holds no state and is never instantiated here: it must supply Data, portName(), the three
// texts and store().
struct AccelerometerKind {
  typedef RTC::TimedAcceleration3D Data;
  static const char* portName() { return "accel"; }
  static const char* initializingText() { return " - Initializing AccelerometerRTC: "; }
  static const char* activatingText() { return " - Activating AccelerometerRTC: "; }
  static const char* sizeErrorText() { return "[AccelerometerRTC] Invalid data size ("; }
  // Sets the data fields only; the caller stamps sample.tm itself.
  static void store(Data& sample, const double values[3]) {
    sample.data.ax = values[0];
    sample.data.ay = values[1];
    sample.data.az = values[2];
  }
};

struct GyroKind {
  typedef RTC::TimedAngularVelocity3D Data;
  static const char* portName() { return "gyro"; }
  static const char* initializingText() { return " - Initializing GyroRTC: "; }
  static const char* activatingText() { return " - Activating GyroRTC: "; }
  static const char* sizeErrorText() { return "[GyroRTC] Invalid data size ("; }
  static void store(Data& sample, const double values[3]) {
    sample.data.avx = values[0];
    sample.data.avy = values[1];
    sample.data.avz = values[2];
  }
};

template <class Kind>
class InertialRTC : public RTC::DataFlowComponentBase {
 public:
  explicit InertialRTC(RTC::Manager* manager);
  ~InertialRTC() override;

  RTC::ReturnCode_t onInitialize() override;
  RTC::ReturnCode_t onFinalize() override;
  RTC::ReturnCode_t onActivated(RTC::UniqueId ec_id) override;
  RTC::ReturnCode_t onDeactivated(RTC::UniqueId ec_id) override;
  RTC::ReturnCode_t onExecute(RTC::UniqueId ec_id) override;

 private:
  std::string objectName;
  // Must stay declared before sampleOut, which is constructed with a reference to it and, being
  // destroyed first, never outlives it.
  typename Kind::Data sample;
  quillon::LostReaderOutPort<typename Kind::Data> sampleOut;
  // Negative while there is no tube to read.
  int tubeHandle;
};

// Including files do not instantiate the members themselves. A further kind also needs an explicit
// instantiation beside the member definitions, or its users fail to link.
extern template class InertialRTC<AccelerometerKind>;
extern template class InertialRTC<GyroKind>;

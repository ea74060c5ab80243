#pragma once
// Publishes the accelerometer model's readings on "accel".
#include "components/InertialRTC.h"
#include "plugin/Export.h"

class AccelerometerRTC : public InertialRTC<AccelerometerKind> {
 public:
  explicit AccelerometerRTC(RTC::Manager* manager) : InertialRTC<AccelerometerKind>(manager) {}
};

QUILLON_EXPORT void AccelerometerRTCInit(RTC::Manager* manager);

#pragma once
// Publishes the accelerometer model's readings on "accel".
#include "base/Export.h"
#include "components/InertialRTC.h"

class AccelerometerRTC : public InertialRTC<AccelerometerKind> {
 public:
  explicit AccelerometerRTC(RTC::Manager* manager) : InertialRTC<AccelerometerKind>(manager) {}
};

QUILLON_EXPORT void AccelerometerRTCInit(RTC::Manager* manager);

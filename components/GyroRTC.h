#pragma once
// Publishes the gyro model's readings on "gyro".
#include "base/Export.h"
#include "components/InertialRTC.h"

class GyroRTC : public InertialRTC<GyroKind> {
 public:
  explicit GyroRTC(RTC::Manager* manager) : InertialRTC<GyroKind>(manager) {}
};

QUILLON_EXPORT void GyroRTCInit(RTC::Manager* manager);

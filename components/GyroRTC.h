#pragma once
// Publishes the gyro model's readings on "gyro".
#include "components/InertialRTC.h"
#include "plugin/Export.h"

class GyroRTC : public InertialRTC<GyroKind> {
 public:
  explicit GyroRTC(RTC::Manager* manager) : InertialRTC<GyroKind>(manager) {}
};

QUILLON_EXPORT void GyroRTCInit(RTC::Manager* manager);

#pragma once
// One-line descriptions of the standard data types, for printing samples.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>

#include <string>

namespace quillon {

std::string describe(const RTC::TimedPose3D& v);
std::string describe(const RTC::TimedAcceleration3D& v);
std::string describe(const RTC::TimedAngularVelocity3D& v);
std::string describe(const RTC::TimedDoubleSeq& v);
std::string describe(const RTC::CameraImage& v);
std::string describe(const RTC::PointCloud& v);
std::string describe(const RTC::RangeData& v);

}  // namespace quillon

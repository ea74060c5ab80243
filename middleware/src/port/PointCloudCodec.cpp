// RTC::PointCloud in and out of a payload with its points as one block.
#include <rtm/RTC.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>
#include <rtm/CdrBuffer.h>

#include "FixedLayoutSequence.h"

#include <cstddef>

namespace quillon
{
  // A point is x, y, z, r, g, b: six doubles in the order CDR writes them.
  template <>
  struct FixedLayout<RTC::PointCloudPoint>
  {
    static constexpr bool value = isDoubleImage<RTC::PointCloudPoint>(6)
      && offsetof(RTC::PointCloudPoint, point) == 0 && offsetof(RTC::PointCloudPoint, colour) == 24
      && offsetof(RTC::Point3D, x) == 0 && offsetof(RTC::Point3D, y) == 8 && offsetof(RTC::Point3D, z) == 16
      && offsetof(RTC::RGBColour, r) == 0 && offsetof(RTC::RGBColour, g) == 8
      && offsetof(RTC::RGBColour, b) == 16;
  };

  void CdrCodec<RTC::PointCloud>::encode(const RTC::PointCloud& value, cdrStream& stream)
  {
    value.tm >>= stream;
    encodeSequence(value.points, stream);
  }

  void CdrCodec<RTC::PointCloud>::decode(RTC::PointCloud& value, cdrStream& stream)
  {
    value.tm <<= stream;
    decodeSequence(value.points, stream);
  }
}

#pragma once
// The size of the GIOP request that delivers one sample to a connected input
// port (InPortCdr::put with the sample's CDR as an octet sequence), as omniORB
// counts it against its message limit, giopMaxMsgSize (the 12-byte GIOP
// header left out). The sample's CDR is aligned from its own start, as a port
// encodes it.
#include <cstddef>
#include <cstdint>

namespace quillon {

// Room for the request header before the sample: request id, flags, the
// target's object key (tens of bytes for omniORB's keys, more under nested
// POAs), the operation name, the service contexts (code sets on a
// connection's first request), padding to the body and the octet sequence's
// length. Under 200 bytes in practice; a kilobyte leaves room for long keys
// and is nothing beside the megabytes that reach a limit.
constexpr std::uint64_t requestHeaderMargin = 1024;

// A CameraImage of width x height pixels of 3 bytes with a format text of
// formatLength characters.
std::uint64_t cameraImageMessageSize(std::uint32_t width, std::uint32_t height, std::size_t formatLength);

// A PointCloud of `points` points (6 doubles each).
std::uint64_t pointCloudMessageSize(std::uint64_t points);

}  // namespace quillon

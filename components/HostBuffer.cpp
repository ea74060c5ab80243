/*
 * Nulls the pointer after handing the buffer back, so a repeated call does nothing.
 */
#include "components/HostBuffer.h"

#include "base/HostApi.h"

namespace quillon {

void HostBuffer::release() {
  if (buffer_ != 0) simReleaseBuffer(buffer_);
  buffer_ = 0;
}

}  // namespace quillon

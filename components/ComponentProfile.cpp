/*
 * Fetches the text stored under a key and lets readHandleText turn it into the handle.
 */
#include "components/ComponentProfile.h"

#include "components/TimeStamp.h"

namespace quillon {

int readInnerHandle(const coil::Properties& properties, const char* key) {
  int handle;
  readHandleText(properties.getProperty(key), handle);
  return handle;
}

}  // namespace quillon

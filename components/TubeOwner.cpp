/*
 * Closes a tube and resets its handle, so a repeated call does nothing.
 */
#include "components/TubeOwner.h"

#include "base/HostApi.h"
#include "base/HostThread.h"

namespace quillon {

void closeTube(int& tubeHandle) {
  if (tubeHandle < 0 || !onHostThread()) return;
  simTubeClose(tubeHandle);
  tubeHandle = -1;
}

}  // namespace quillon

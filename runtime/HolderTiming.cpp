/*
 * Turns rates into periods and counts steps towards the next tick.
 */
#include "runtime/HolderTiming.h"

namespace quillon {

float periodOfRate(double rate) { return static_cast<float>(1.0 / rate); }

bool advanceElapsed(float& elapsed, float step, float period) {
  elapsed = elapsed + step;
  // Steps of 0.75 against a period of 1 fall due at 1.5.
  if (period <= elapsed) {
    elapsed = 0.0f;
    return true;
  }
  return false;
}

}  // namespace quillon

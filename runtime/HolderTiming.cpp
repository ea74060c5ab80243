/*
 * Stateless arithmetic relating context rates, tick periods and simulation steps.
 */
#include "runtime/HolderTiming.h"

namespace quillon {

float periodOfRate(double rate) { return static_cast<float>(1.0 / rate); }

bool advanceElapsed(float& elapsed, float step, float period) {
  elapsed = elapsed + step;
  if (!(period <= elapsed)) return false;
  // Period 0.05, step 0.02: the third step reaches 0.06 and leaves about 0.01.
  elapsed = elapsed - period;
  if (period <= elapsed) elapsed = 0.0f;
  return true;
}

double executionRate(float period, float step) {
  // Period 0.02 with step 0.05 gives 20 Hz, not 50.
  const float interval = step > 0.0f && period < step ? step : period;
  return 1.0 / static_cast<double>(interval);
}

}  // namespace quillon

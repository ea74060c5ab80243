#pragma once
// The holder's tick arithmetic, in the single precision the entries keep.

namespace quillon {

// The tick period of a context running at rate (Hz): 1 / rate worked out in
// double precision and kept as a float.
float periodOfRate(double rate);

// Adds one simulation step to elapsed (float arithmetic). True when the entry
// is due (period <= elapsed); elapsed is then 0 and the excess is dropped.
bool advanceElapsed(float& elapsed, float step, float period);

}  // namespace quillon

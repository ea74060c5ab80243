#pragma once
// The holder's tick arithmetic, in the single precision the entries keep.

namespace quillon {

// The tick period of a context running at rate (Hz): 1 / rate worked out in
// double precision and kept as a float.
float periodOfRate(double rate);

// Adds one simulation step to elapsed (float arithmetic). True when the entry
// is due (period <= elapsed). What elapsed then holds beyond the period is
// carried into the next period, so that a period that is not a whole number
// of steps keeps its rate on average; an entry is due at most once per step,
// so a remainder of a whole period or more (a period below the step) is
// dropped rather than piled up.
bool advanceElapsed(float& elapsed, float step, float period);

// The rate (Hz) at which an entry of this period executes on average with
// steps of step seconds: its own, or the step rate for a period below the
// step. Its own for a step that is not positive (not known yet).
double executionRate(float period, float step);

}  // namespace quillon

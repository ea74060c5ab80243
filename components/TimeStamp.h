#pragma once
// Values every simulator-bound component derives the same way, free of the
// middleware so that they can be checked directly.
#include <string>

namespace quillon {

struct SimTime {
  unsigned int sec;
  unsigned int nsec;
};

// Whole seconds and nanoseconds of a simulation time, computed in single
// precision on purpose: the float steps decide the last nanosecond digits
// (0.1f gives 100000000, 3.3f gives 299999936).
SimTime timeStampFromSimulationTime(float t);

// Reads a decimal 32-bit int as a text stream does: leading blanks skipped,
// an optional sign, digits up to the first other character. Returns false and
// sets handle to -1 when the text holds no such number (or it overflows).
bool readHandleText(const std::string& text, int& handle);

}  // namespace quillon

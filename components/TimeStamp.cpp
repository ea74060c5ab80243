#include "components/TimeStamp.h"

#include <cmath>
#include <sstream>

namespace quillon {

SimTime timeStampFromSimulationTime(float t) {
  // volatile keeps every intermediate a true 32-bit float, whatever the
  // compiler would otherwise keep in wider registers.
  volatile float wholeSeconds = static_cast<float>(std::floor(static_cast<double>(t)));
  const int seconds = static_cast<int>(wholeSeconds);
  volatile float fraction = t - static_cast<float>(seconds);
  volatile float scaled = fraction * 1000.0f;
  scaled = scaled * 1000.0f;
  scaled = scaled * 1000.0f;
  SimTime result;
  result.sec = static_cast<unsigned int>(seconds);
  result.nsec = static_cast<unsigned int>(static_cast<int>(scaled));
  return result;
}

bool readHandleText(const std::string& text, int& handle) {
  std::istringstream stream(text);
  int value = 0;
  if (!(stream >> value)) {
    handle = -1;
    return false;
  }
  handle = value;
  return true;
}

}  // namespace quillon

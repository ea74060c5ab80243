#include "base/Output.h"

#include <iostream>

namespace quillon {

// One write per line: lines printed from the runner's and the ORB's threads
// then never split a line the host thread is printing, nor the other way round.
void printLine(const std::string& text) { std::cout << (text + "\n") << std::flush; }

void printText(const std::string& text) { std::cout << text << std::flush; }

}  // namespace quillon

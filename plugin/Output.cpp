/*
 * Sends text to std::cout, flushing through std::endl or std::flush on each call.
 */
#include "plugin/Output.h"

#include <iostream>

namespace quillon {

void printLine(const std::string& text) { std::cout << text << std::endl; }

void printText(const std::string& text) { std::cout << text << std::flush; }

}  // namespace quillon

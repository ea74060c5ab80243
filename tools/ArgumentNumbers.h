// Numbers given on the tools' command lines.
#ifndef QUILLON_TOOLS_ARGUMENTNUMBERS_H
#define QUILLON_TOOLS_ARGUMENTNUMBERS_H

#include <string>

namespace quillon {

// True if the whole of text is a finite number in decimal ("2.5", "-3",
// "1e3"), which goes into value.
bool parseNumber(const std::string& text, double& value);

// True if the whole of text is a whole number from lowest to 10^9, which
// goes into value; written as any number ("1e3" is 1000).
bool parseWholeNumber(const std::string& text, double lowest, double& value);

}  // namespace quillon

#endif

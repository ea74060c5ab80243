#pragma once
// quillon-watch's command line.
#include <string>
#include <vector>

#include "tools/SampleConversions.h"

namespace quillon {

struct WatchTarget {
  std::string label;      // as given on the command line
  std::string component;  // as given: instance name or naming path
  std::string path;       // naming path of the component
  std::string port;       // port name without the instance prefix
};

struct WatchOptions {
  std::string nameServer = "localhost";
  double seconds = 10.0;
  long count = 0;          // 0: no count
  std::string saveFolder;  // empty: nothing saved
  unsigned every = 1;      // one sample in every is saved
  ColourOrder cloudColours = ColourOrder::BlueGreenRed;
  std::vector<WatchTarget> targets;
};

struct WatchParse {
  bool ok = false;
  bool help = false;
  std::string error;
  WatchOptions options;
};

// "COMPONENT:PORT", the component an instance name (on hostName) or a path.
bool parseWatchTarget(const std::string& text, const std::string& hostName, WatchTarget& target);

// Parses the arguments after the program's name.
WatchParse parseWatchArguments(const std::vector<std::string>& args, const std::string& hostName);

std::string watchUsage();

}  // namespace quillon

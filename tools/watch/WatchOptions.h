#pragma once
// quillon-watch's command line.
#include <string>
#include <vector>

#include "tools/PortSubscription.h"
#include "tools/SampleConversions.h"

namespace quillon {

struct WatchOptions {
  std::string nameServer = "localhost";
  double seconds = 10.0;
  long count = 0;          // 0: no count
  std::string saveFolder;  // empty: nothing saved
  unsigned every = 1;      // one sample in every is saved
  ColourOrder cloudColours = ColourOrder::BlueGreenRed;
  std::vector<PortEndpoint> targets;
};

struct WatchParse {
  bool ok = false;
  bool help = false;
  std::string error;
  WatchOptions options;
};

// Parses the arguments after the program's name.
WatchParse parseWatchArguments(const std::vector<std::string>& args, const std::string& hostName);

std::string watchUsage();

}  // namespace quillon

#pragma once
// quillon-view's command line.
#include <string>
#include <vector>

#include "tools/SampleConversions.h"

namespace quillon {

struct ViewOptions {
  std::string nameServer = "localhost:2809";
  std::string simulatorPath;             // DEDIRED's name; default from the host name
  std::string address = "127.0.0.1";     // where the page is served
  int port = 8090;                       // 0: any free port
  double timeoutSeconds = 3.0;           // of every CORBA call to another process
  double rate = 30.0;                    // samples per second and port at most
  ColourOrder cloudColours = ColourOrder::BlueGreenRed;
  std::vector<std::string> components;   // as given; empty: all
  std::vector<std::string> allowHosts;   // names the page may be asked by, beyond this machine's
};

struct ViewParse {
  bool ok = false;
  bool help = false;
  std::string error;
  ViewOptions options;
};

// Parses the arguments after the program's name; hostName fills the
// defaults that name this machine.
ViewParse parseViewArguments(const std::vector<std::string>& args, const std::string& hostName);

std::string viewUsage();

}  // namespace quillon

#pragma once
// One reading of the tools' command lines: a table of options, each with
// what it takes, and the positional arguments between them. A usage error
// is one line and a pointer to the help, never the help itself.
#include <functional>
#include <string>
#include <vector>

namespace quillon {

struct OptionSpec {
  const char* longName;   // "--nameserver"
  const char* shortName;  // "-n", or nullptr
  bool takesValue;
  // Takes the value ("" for a flag); returns "" when it is right, else the
  // whole message ("--port takes a port number from 0 to 65535, not 'x'").
  std::function<std::string(const std::string& value)> take;
};

struct CommandLine {
  bool help = false;                    // --help or -h anywhere
  std::string error;                    // "" when the line is right
  std::vector<std::string> positional;  // in order
};

// Reads args against options. "--name=value" is taken as "--name value";
// "--" ends the options. An argument that reads as a number is positional
// ("-1.5"), as is a lone "-". With stopAtFirstPositional the first
// positional argument and everything after it are positional (a command and
// its own arguments).
CommandLine parseCommandLine(const std::vector<std::string>& args, const std::vector<OptionSpec>& options,
                             bool stopAtFirstPositional = false);

// What a tool prints for a usage error: "<program>: <error>" and where to
// get help, two lines.
std::string usageErrorText(const std::string& program, const std::string& error);

}  // namespace quillon

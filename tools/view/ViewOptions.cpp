/*
 * Turns the command line into the viewer's options. Each option is a table entry whose handler
 * writes straight into the result and returns "" or the words of a refusal; parseCommandLine() is
 * given that table. The component names are handled after it, because whether they may choose the
 * naming service depends on --nameserver, wherever it stood. Help, an error or ok ends the parse,
 * and ok is set only when everything was accepted.
 */
#include "tools/view/ViewOptions.h"

#include "tools/ArgumentNumbers.h"
#include "tools/CommandLine.h"
#include "tools/ClientCommands.h"
#include "tools/PortSubscription.h"

namespace quillon {

// Plain text, not derived from the table below: an option, limit or default that changes has to be
// changed here as well.
std::string viewUsage() {
  return "usage: quillon-view [OPTIONS] [COMPONENT...]\n"
         "Serves a live view of the simulator's components on http://127.0.0.1:8090/.\n"
         "COMPONENT is an instance name (<hostname>.host_cxt/<name>.rtc), a naming path (a\n"
         "name ending in .rtc, such as Seq0.rtc, is a path from the naming root) or rtshell's\n"
         "/HOST[:PORT]/PATH; without any, every component in the naming service is shown.\n"
         "  --nameserver, -n HOST[:PORT]  naming service (default localhost:2809)\n"
         "  --path, -p NAME               DEDIRED's name there (default <hostname>.host_cxt/DEDIRED0.rtc)\n"
         "  --port N                      port of the page (default 8090; 0: any free port)\n"
         "  --bind ADDRESS                address to serve on (default 127.0.0.1, this machine only)\n"
         "  --allow-host NAME             a name the page is asked by (a Host header) beyond this\n"
         "                                machine's own names and addresses; may be repeated\n"
         "  --timeout SECONDS             time-out of every call to another process (default 3)\n"
         "  --rate HZ                     samples per second and port at most (default 30)\n"
         "  --cloud-colours bgr|rgb       order of a point's colour components (default bgr,\n"
         "                                as the plug-in's depth component fills them)\n"
         "Exit status: 0 ended by a signal; 1 a failure, named in the message; 2 a wrong\n"
         "command line.\n";
}

ViewParse parseViewArguments(const std::vector<std::string>& args, const std::string& hostName) {
  ViewParse parse;
  ViewOptions& o = parse.options;
  // Set before the options are read, so that --path replaces it.
  o.simulatorPath = defaultDediredPath(hostName);
  // Needed beside o.nameServer, whose value alone does not tell a default from a name the user
  // gave.
  bool nameServerGiven = false;
  // Makes a handler for a number above lowest and up to highest: --rate refuses 0 and takes 1000.
  // The handler keeps a reference to the option's field, so the options must stay in place while
  // the table is in use.
  auto number = [](double& into, double lowest, double highest, const std::string& refusal) {
    return [&into, lowest, highest, refusal](const std::string& value) -> std::string {
      // Read into a local first, so a refused value does not overwrite the field.
      double n = 0;
      if (!parseNumber(value, n) || n <= lowest || n > highest) return refusal + ", not '" + value + "'";
      into = n;
      return "";
    };
  };
  const std::vector<OptionSpec> options = {
      {"--nameserver", "-n", true,
       [&](const std::string& value) {
         o.nameServer = value;
         nameServerGiven = true;
         return std::string();
       }},
      {"--path", "-p", true,
       [&o](const std::string& value) {
         o.simulatorPath = value;
         return std::string();
       }},
      {"--bind", nullptr, true,
       [&o](const std::string& value) {
         o.address = value;
         return std::string();
       }},
      {"--allow-host", nullptr, true,
       [&o](const std::string& value) {
         o.allowHosts.push_back(value);
         return std::string();
       }},
      {"--port", nullptr, true,
       [&o](const std::string& value) -> std::string {
         double n = 0;
         // The range is checked while the number is still a double; a huge value is refused before
         // the cast to int could overflow.
         if (!parseWholeNumber(value, 0, n) || n > 65535)
           return "--port takes a port number from 0 to 65535, not '" + value + "'";
         o.port = static_cast<int>(n);
         return "";
       }},
      {"--timeout", nullptr, true, number(o.timeoutSeconds, 0, 3600, "--timeout takes seconds above 0 (at most 3600)")},
      {"--rate", nullptr, true, number(o.rate, 0, 1000, "--rate takes samples per second above 0 (at most 1000)")},
      {"--cloud-colours", nullptr, true,
       [&o](const std::string& value) -> std::string {
         if (!parseColourOrder(value, o.cloudColours)) return "--cloud-colours takes bgr or rgb, not '" + value + "'";
         return "";
       }},
  };
  const CommandLine line = parseCommandLine(args, options);
  // Looked at before the error, so a request for help is answered even when another argument is
  // wrong.
  if (line.help) {
    parse.help = true;
    return parse;
  }
  if (!line.error.empty()) {
    parse.error = line.error;
    return parse;
  }
  // The viewer follows one naming service: an rtshell path may name it, when
  // --nameserver does not name another.
  std::string namedServer;
  for (const std::string& arg : line.positional) {
    ComponentName name;
    if (!parseComponentName(arg, hostName, name)) {
      parse.error = "not a COMPONENT: '" + arg + "'";
      return parse;
    }
    if (!name.nameServer.empty()) {
      // With --nameserver every path that names a service must name that one. Without it the first
      // such path decides: after one on host A, a path on host B is refused. Paths that name no
      // service pass either way.
      const std::string& own = nameServerGiven ? o.nameServer : namedServer;
      if (!own.empty() && own != name.nameServer) {
        parse.error = arg + " is on the naming service " + name.nameServer + ", not on " + own +
                      ": quillon-view follows one naming service";
        return parse;
      }
      namedServer = name.nameServer;
    }
    o.components.push_back(name.path);
  }
  // Taken over only after all components agreed. An explicit --nameserver stays as given, and if
  // nobody named a service the default remains.
  if (!nameServerGiven && !namedServer.empty()) o.nameServer = namedServer;
  parse.ok = true;
  return parse;
}

}  // namespace quillon

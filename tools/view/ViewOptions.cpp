#include "tools/view/ViewOptions.h"

#include "tools/ArgumentNumbers.h"
#include "tools/NameServerAddress.h"
#include "tools/ClientCommands.h"
#include "tools/PortSubscription.h"

namespace quillon {

std::string viewUsage() {
  return "usage: quillon-view [OPTIONS] [COMPONENT...]\n"
         "Serves a live view of the simulator's components on http://127.0.0.1:8090/.\n"
         "COMPONENT is an instance name (<hostname>.host_cxt/<name>.rtc) or a naming path;\n"
         "without any, every component in the naming service is shown.\n"
         "  --nameserver, -n HOST[:PORT]  naming service (default localhost:2809)\n"
         "  --path, -p NAME               DEDIRED's name there (default <hostname>.host_cxt/DEDIRED0.rtc)\n"
         "  --port N                      port of the page (default 8090; 0: any free port)\n"
         "  --bind ADDRESS                address to serve on (default 127.0.0.1, this machine only)\n"
         "  --timeout SECONDS             time-out of every call to another process (default 3)\n"
         "  --rate HZ                     samples per second and port at most (default 30)\n"
         "  --cloud-colours bgr|rgb       order of a point's colour components (default bgr,\n"
         "                                as the plug-in's depth component fills them)\n";
}

ViewParse parseViewArguments(const std::vector<std::string>& args, const std::string& hostName) {
  ViewParse parse;
  ViewOptions& o = parse.options;
  o.simulatorPath = defaultDediredPath(hostName);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") {
      parse.help = true;
      return parse;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      if (i + 1 >= args.size()) {
        parse.error = arg + " needs a value";
        return parse;
      }
      const std::string& value = args[++i];
      double n = 0;
      if (arg == "--nameserver" || arg == "-n") {
        if (!validNameServerAddress(value)) {
          parse.error = nameServerAddressError(arg, value);
          return parse;
        }
        o.nameServer = value;
      } else if (arg == "--path" || arg == "-p") {
        o.simulatorPath = value;
      } else if (arg == "--bind") {
        o.address = value;
      } else if (arg == "--port") {
        if (!parseWholeNumber(value, 0, n) || n > 65535) {
          parse.error = "--port takes a port number from 0 to 65535, not '" + value + "'";
          return parse;
        }
        o.port = static_cast<int>(n);
      } else if (arg == "--timeout") {
        if (!parseNumber(value, n) || n <= 0 || n > 3600) {
          parse.error = "--timeout takes seconds above 0 (at most 3600), not '" + value + "'";
          return parse;
        }
        o.timeoutSeconds = n;
      } else if (arg == "--rate") {
        if (!parseNumber(value, n) || n <= 0 || n > 1000) {
          parse.error = "--rate takes samples per second above 0 (at most 1000), not '" + value + "'";
          return parse;
        }
        o.rate = n;
      } else if (arg == "--cloud-colours") {
        if (!parseColourOrder(value, o.cloudColours)) {
          parse.error = "--cloud-colours takes bgr or rgb, not '" + value + "'";
          return parse;
        }
      } else {
        parse.error = "unknown option " + arg;
        return parse;
      }
      if (value.empty()) {
        parse.error = arg + " needs a value";
        return parse;
      }
      continue;
    }
    o.components.push_back(componentPath(arg, hostName));
  }
  parse.ok = true;
  return parse;
}

}  // namespace quillon

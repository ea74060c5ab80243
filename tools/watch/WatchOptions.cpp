#include "tools/watch/WatchOptions.h"

#include "runtime/OrbMessageLimit.h"
#include "tools/ArgumentNumbers.h"
#include "tools/NameServerAddress.h"

namespace quillon {

std::string watchUsage() {
  return "usage: quillon-watch [--nameserver HOST[:PORT]] [--seconds S] [--count N]\n"
         "                     [--save DIR [--every N] [--cloud-colours bgr|rgb]] COMPONENT:PORT...\n"
         "  COMPONENT is an instance name (looked up as <hostname>.host_cxt/<name>.rtc)\n"
         "  or a full naming path such as myhost.host_cxt/CameraRTC0.rtc.\n"
         "  Prints one line per sample for S seconds (default 10), or until every port\n"
         "  has delivered N samples.\n"
         "  --save DIR writes samples into DIR (made if missing), named\n"
         "  <component>-<port>-<simulated time>: images as PNG, point clouds as binary\n"
         "  PLY with colours, range scans as CSV, and the numeric samples of each port\n"
         "  as one CSV per run, a row per sample; --every N saves one sample in N.\n"
         "  --cloud-colours: order of a point's colour components (default bgr, as the\n"
         "  plug-in's depth component fills them; rgb for clouds whose r is red).\n"
         "  Messages of up to " +
         std::to_string(orbMessageLimit) +
         " bytes are taken unless omniORB's limit is set otherwise:\n"
         "  corba.args: -ORBgiopMaxMsgSize BYTES in rtc.conf, the environment variable\n"
         "  ORBgiopMaxMsgSize or giopMaxMsgSize in omniORB.cfg.\n";
}

WatchParse parseWatchArguments(const std::vector<std::string>& args, const std::string& hostName) {
  WatchParse parse;
  WatchOptions& o = parse.options;
  bool savingOption = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") {
      parse.help = true;
      return parse;
    }
    if (arg == "--nameserver" || arg == "-n" || arg == "--seconds" || arg == "--count" || arg == "--save" ||
        arg == "--every" || arg == "--cloud-colours") {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        parse.error = arg + " needs a value";
        return parse;
      }
      const std::string& value = args[++i];
      double n = 0;
      if (arg == "--every" || arg == "--cloud-colours") savingOption = true;
      if (arg == "--nameserver" || arg == "-n") {
        if (!validNameServerAddress(value)) {
          parse.error = nameServerAddressError(arg, value);
          return parse;
        }
        o.nameServer = value;
      } else if (arg == "--save") {
        o.saveFolder = value;
      } else if (arg == "--seconds") {
        if (!parseNumber(value, n) || n <= 0) {
          parse.error = "--seconds takes seconds above 0, not '" + value + "'";
          return parse;
        }
        o.seconds = n;
      } else if (arg == "--count") {
        if (!parseWholeNumber(value, 0, n)) {
          parse.error = "--count takes a whole number of samples, not '" + value + "'";
          return parse;
        }
        o.count = static_cast<long>(n);
      } else if (arg == "--every") {
        if (!parseWholeNumber(value, 1, n)) {
          parse.error = "--every takes a whole number from 1, not '" + value + "'";
          return parse;
        }
        o.every = static_cast<unsigned>(n);
      } else if (!parseColourOrder(value, o.cloudColours)) {
        parse.error = "--cloud-colours takes bgr or rgb, not '" + value + "'";
        return parse;
      }
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      parse.error = "unknown option " + arg;
      return parse;
    }
    PortEndpoint target;
    if (!parsePortEndpoint(arg, hostName, target)) {
      parse.error = "not COMPONENT:PORT: " + arg;
      return parse;
    }
    o.targets.push_back(target);
  }
  if (o.targets.empty()) {
    parse.error = "no COMPONENT:PORT given";
    return parse;
  }
  if (o.saveFolder.empty() && savingOption) {
    parse.error = "--every and --cloud-colours go with --save";
    return parse;
  }
  parse.ok = true;
  return parse;
}

}  // namespace quillon

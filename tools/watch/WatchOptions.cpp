/*
 * Turns the arguments of quillon-watch into a WatchParse and holds the help text that describes
 * them. A table of option handlers writes straight into the result's options while
 * parseCommandLine walks the arguments; the positional arguments that remain become the targets.
 * Checks that span several options run only after that walk, so the order of options on the
 * command line does not matter to them. The first problem found ends the parse with its text in
 * error.
 */
#include "tools/watch/WatchOptions.h"

#include "runtime/OrbMessageLimit.h"
#include "tools/ArgumentNumbers.h"
#include "tools/CommandLine.h"

namespace quillon {

std::string watchUsage() {
  // The defaults (10 seconds, bgr) and the exit statuses are typed out here, so a change in
  // WatchOptions or in main's status constants needs the same change in this text; only the
  // message limit is filled in from its constant.
  return "usage: quillon-watch [--nameserver HOST[:PORT]] [--seconds S] [--count N]\n"
         "                     [--save DIR [--every N] [--cloud-colours bgr|rgb]] COMPONENT:PORT...\n"
         "  COMPONENT is an instance name (looked up as <hostname>.host_cxt/<name>.rtc),\n"
         "  a naming path such as myhost.host_cxt/CameraRTC0.rtc (a name ending in .rtc,\n"
         "  such as Seq0.rtc, is a path from the naming root) or rtshell's /HOST[:PORT]/PATH.\n"
         "  PORT is one of its output ports.\n"
         "  Prints one line per sample for S seconds (default 10), or until every port\n"
         "  has delivered N samples; then says which ports gave none (or fewer than N).\n"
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
         "  ORBgiopMaxMsgSize or giopMaxMsgSize in omniORB.cfg.\n"
         "  Exit status: 0 done; 1 a failure, named in the message, or a --count not reached;\n"
         "  2 a wrong command line; 3 no naming service reachable.\n";
}

// On help or an error, ok stays false and options may be partly filled, so the caller has to look
// at help first, then ok, before using them.
WatchParse parseWatchArguments(const std::vector<std::string>& args, const std::string& hostName) {
  WatchParse parse;
  WatchOptions& o = parse.options;
  bool savingOption = false;
  // Each handler returns an empty string to accept its value, or the message to report. They hold
  // references to this function's locals, so the table must not outlive the call.
  const std::vector<OptionSpec> options = {
      {"--nameserver", "-n", true,
       [&o](const std::string& value) {
         o.nameServer = value;
         return std::string();
       }},
      {"--seconds", nullptr, true,
       [&o](const std::string& value) -> std::string {
         if (!parseNumber(value, o.seconds) || o.seconds <= 0) return "--seconds takes seconds above 0, not '" + value + "'";
         return "";
       }},
      {"--count", nullptr, true,
       [&o](const std::string& value) -> std::string {
         double n = 0;
         // 0 is accepted and means the same as leaving the option out: no count.
         if (!parseWholeNumber(value, 0, n)) return "--count takes a whole number of samples, not '" + value + "'";
         o.count = static_cast<long>(n);
         return "";
       }},
      {"--save", nullptr, true,
       [&o](const std::string& value) {
         o.saveFolder = value;
         return std::string();
       }},
      {"--every", nullptr, true,
       [&o, &savingOption](const std::string& value) -> std::string {
         double n = 0;
         if (!parseWholeNumber(value, 1, n)) return "--every takes a whole number from 1, not '" + value + "'";
         o.every = static_cast<unsigned>(n);
         // Noted separately because the value alone cannot tell: --every 1 equals the default.
         savingOption = true;
         return "";
       }},
      {"--cloud-colours", nullptr, true,
       [&o, &savingOption](const std::string& value) -> std::string {
         if (!parseColourOrder(value, o.cloudColours)) return "--cloud-colours takes bgr or rgb, not '" + value + "'";
         savingOption = true;
         return "";
       }},
  };
  const CommandLine line = parseCommandLine(args, options);
  // Help is tested before the error, so a request for it wins when both are set.
  if (line.help) {
    parse.help = true;
    return parse;
  }
  if (!line.error.empty()) {
    parse.error = line.error;
    return parse;
  }
  for (const std::string& arg : line.positional) {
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
  // An empty --save value counts as no folder, so --save "" --every 5 ends here too.
  if (o.saveFolder.empty() && savingOption) {
    parse.error = "--every and --cloud-colours go with --save";
    return parse;
  }
  parse.ok = true;
  return parse;
}

}  // namespace quillon

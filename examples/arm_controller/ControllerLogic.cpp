/*
 * Works out the controller's sine targets and time-stamp seconds, builds its naming texts and
 * splits its command line from the manager's. The functions keep nothing between calls and need no
 * order among themselves. parseControllerOptions neither prints nor throws on a bad option: it
 * returns early with a text in error, and main looks at help, then at error, before it starts a
 * manager.
 */
#include "examples/arm_controller/ControllerLogic.h"

#include <cmath>
#include <cstdlib>

namespace quillon {

double sineTarget(double amplitude, double period, double time, std::size_t joint,
                  std::size_t jointCount) {
  // The negated test also catches a period that is NaN, and the joint count must not be zero in
  // the division below.
  if (!(period > 0) || jointCount == 0) return 0.0;
  const double twoPi = 2.0 * M_PI;
  // The joints spread over half a turn: of 4 joints, joint 1 runs pi/4 ahead of joint 0, and joint
  // 3 runs 3*pi/4 ahead.
  const double phase = twoPi * static_cast<double>(joint) / (2.0 * static_cast<double>(jointCount));
  return amplitude * std::sin(twoPi * time / period + phase);
}

double stampSeconds(unsigned long sec, unsigned long nsec) {
  return static_cast<double>(sec) + static_cast<double>(nsec) * 1e-9;
}

std::string robotNamingPath(const std::string& robot, const std::string& hostname) {
  if (robot.find('/') != std::string::npos) return robot;
  return hostname + ".host_cxt/" + robot + ".rtc";
}

std::string firstNameServer(const std::string& nameservers) {
  const std::string blanks = " \t";
  // Without a comma, find returns npos and substr takes the whole text; " a , b" ends as "a".
  const std::string first = nameservers.substr(0, nameservers.find(','));
  const std::string::size_type begin = first.find_first_not_of(blanks);
  if (begin == std::string::npos) return "localhost";
  return first.substr(begin, first.find_last_not_of(blanks) - begin + 1);
}

namespace {

// A non-negative number of seconds, or false.
bool parseSeconds(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // Text left after the number, as in "5s", is refused. value is written only on success, so a
  // refused text leaves the default.
  if (*end != '\0' || !std::isfinite(v) || v < 0) return false;
  value = v;
  return true;
}

}  // namespace

ControllerOptions parseControllerOptions(const std::vector<std::string>& argv) {
  ControllerOptions options;
  options.managerArguments.push_back(argv.empty() ? "arm_controller" : argv[0]);
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    if (a == "--help" || a == "-h") {
      options.help = true;
    } else if (a == "--robot" || a == "--wait" || a == "--seconds") {
      if (i + 1 >= argv.size()) {
        options.error = "option " + a + " needs a value";
        return options;
      }
      // The next argument is taken as the value whatever it looks like: "--robot --help" names a
      // robot "--help".
      const std::string& v = argv[++i];
      if (a == "--robot") {
        if (v.empty()) {
          options.error = "option --robot needs a component name";
          return options;
        }
        options.robot = v;
      } else if (!parseSeconds(v, a == "--wait" ? options.waitSeconds : options.runSeconds)) {
        options.error = "option " + a + " needs a number of seconds, not " + v;
        return options;
      }
    } else {
      options.managerArguments.push_back(a);
    }
  }
  return options;
}

std::string controllerUsage() {
  return "usage: arm_controller [--robot PATH] [--wait SECONDS] [--seconds SECONDS] [manager options]\n"
         "  --robot PATH     connect to that RobotRTC: a naming path such as myhost.host_cxt/RobotRTC0.rtc,\n"
         "                   or an instance name (looked up as <hostname>.host_cxt/<name>.rtc)\n"
         "  --wait SECONDS   keep looking for the robot that long (default 30)\n"
         "  --seconds S      end after S seconds (default: run until SIGINT, SIGTERM or its component exits)\n"
         "  manager options  as for any component, e.g. -f rtc.conf, -o corba.nameservers:HOST:PORT,\n"
         "                   -o exec_cxt.periodic.rate:10\n"
         "  Parameters (configuration set \"default\"): amplitude (rad, 0.5), period (s, 4),\n"
         "  printEvery (executions between printed lines, 10; 0: none).\n"
         "  Its ORB keeps omniORB's message limit (2 MB unless configured), ample for joint values;\n"
         "  to take larger samples, set corba.args: -ORBgiopMaxMsgSize BYTES in its rtc.conf.\n";
}

}  // namespace quillon

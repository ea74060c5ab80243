#include "tools/ClientCommands.h"

#include <limits.h>
#include <unistd.h>

#include <map>
#include <sstream>

#include "base/ComponentKinds.h"
#include "tools/ArgumentNumbers.h"

namespace quillon {
namespace {

struct SubCommand {
  int minArguments;
  int maxArguments;
};

const std::map<std::string, SubCommand>& subCommands() {
  static const std::map<std::string, SubCommand> table = {
      {"load", {1, 1}},  {"start", {0, 0}},   {"pause", {0, 0}},  {"resume", {0, 0}},
      {"stop", {0, 0}},  {"spawn", {2, 3}},   {"kill", {1, 1}},   {"killall", {0, 0}},
      {"sync", {1, 1}},  {"synced", {0, 0}},  {"time", {0, 0}},   {"timestep", {0, 0}},
      {"pose", {1, 7}},  {"ports", {1, 1}},  {"connect", {2, 6}}, {"disconnect", {2, 2}},
      {"unsync", {1, 1}},
  };
  return table;
}

// The pose given after the object's name: x y z roll pitch yaw.
RTC::Pose3D givenPose(const std::vector<std::string>& a) {
  double v[6] = {0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 6; ++i) parseNumber(a[static_cast<size_t>(i) + 1], v[i]);
  RTC::Pose3D pose;
  pose.position.x = v[0];
  pose.position.y = v[1];
  pose.position.z = v[2];
  pose.orientation.r = v[3];
  pose.orientation.p = v[4];
  pose.orientation.y = v[5];
  return pose;
}

// "position (x, y, z) m, roll-pitch-yaw (r, p, y) rad".
std::string poseText(const RTC::Pose3D& pose) {
  std::ostringstream text;
  // Adding 0 turns a negative zero (an angle of nothing) into a plain 0.
  text << "position (" << pose.position.x + 0.0 << ", " << pose.position.y + 0.0 << ", " << pose.position.z + 0.0
       << ") m, roll-pitch-yaw (" << pose.orientation.r + 0.0 << ", " << pose.orientation.p + 0.0 << ", "
       << pose.orientation.y + 0.0 << ") rad";
  return text.str();
}

// The client's words, in the table's order, each followed by `separator`
// but the last, which `last` precedes instead when there are several.
std::string clientWords(const char* separator, const char* last) {
  std::vector<const char*> words;
  for (const ComponentKind& kind : componentKinds()) {
    if (kind.clientWord != nullptr) words.push_back(kind.clientWord);
  }
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += i + 1 == words.size() ? last : separator;
    text += words[i];
  }
  return text;
}

// The options that take a number of seconds, and where each goes.
struct SecondsOption {
  const char* longName;
  const char* shortName;
  double ClientCommand::*plain;
  double ClientTimeouts::*timeout;
};

const SecondsOption secondsOptions[] = {
    {"--wait", "-w", &ClientCommand::waitSeconds, nullptr},
    {"--timeout", "-t", nullptr, &ClientTimeouts::call},
    {"--answer-timeout", "-a", nullptr, &ClientTimeouts::answer},
};

const SecondsOption* secondsOption(const std::string& arg) {
  for (const SecondsOption& option : secondsOptions) {
    if (arg == option.longName || arg == option.shortName) return &option;
  }
  return nullptr;
}

std::string currentDirectory() {
  char path[PATH_MAX];
  return getcwd(path, sizeof(path)) != nullptr ? path : "";
}

}  // namespace

SpawnOperation spawnOperation(const std::string& typeName) {
  static const std::map<std::string, SpawnOperation> operations = {
      {"RobotRTC", &qlv::_objref_Simulator::spawnRobotRTC},
      {"RangeRTC", &qlv::_objref_Simulator::spawnRangeRTC},
      {"CameraRTC", &qlv::_objref_Simulator::spawnCameraRTC},
      {"AccelerometerRTC", &qlv::_objref_Simulator::spawnAccelerometerRTC},
      {"GyroRTC", &qlv::_objref_Simulator::spawnGyroRTC},
      {"DepthRTC", &qlv::_objref_Simulator::spawnDepthRTC},
  };
  const auto found = operations.find(typeName);
  return found == operations.end() ? nullptr : found->second;
}

namespace {

// Prints the success text, or the failure with the service's result named.
int report(qlv::RETURN_VALUE value, const std::string& done, const std::string& failed,
           std::ostream& out, std::ostream& err) {
  if (value == qlv::RETVAL_OK) {
    out << done << "\n";
    return 0;
  }
  err << "quillon: " << failed << ": the simulator answered " << returnValueName(value)
      << " (its output says why)\n";
  return 1;
}

}  // namespace

std::string defaultDediredPath(const std::string& hostname) {
  return hostname + ".host_cxt/DEDIRED0.rtc";
}

std::string clientUsage() {
  return "usage: quillon [--nameserver HOST[:PORT]] [--path NAME] [--wait SECONDS] [--timeout SECONDS]\n"
         "               [--answer-timeout SECONDS] COMMAND [ARGUMENTS]\n"
         "\n"
         "Controls a running simulator through its DEDIRED component, and lists and wires\n"
         "components' ports.\n"
         "  --nameserver, -n      naming service holding DEDIRED and the components (default localhost:2809)\n"
         "  --path, -p            DEDIRED's name there (default <hostname>.host_cxt/DEDIRED0.rtc)\n"
         "  --wait, -w            keep looking for DEDIRED, or the components named, for up to SECONDS\n"
         "                        (default 0: look once)\n"
         "  --timeout, -t         give up on the naming service, DEDIRED or a component when a call\n"
         "                        gets no answer within SECONDS (default 5; 0: wait for good)\n"
         "  --answer-timeout, -a  give up on a command the simulator has not answered within\n"
         "                        SECONDS (default 30; 0: wait for good)\n"
         "  --help, -h            show this text\n"
         "\n"
         "Commands:\n"
         "  load FILE                     load a scene file (a relative path starts here)\n"
         "  start | pause | resume | stop control the simulation\n"
         "  spawn KIND OBJECT [ARGUMENT]  create a component for a scene object;\n"
         "                                KIND: " + clientWords(" ", " ") + "\n"
         "  kill NAME                     end the component registered under NAME\n"
         "  killall                       end every registered component\n"
         "  sync NAMESERVER/PATH          run an outside component in step with the simulation\n"
         "  synced                        list the components so synchronised\n"
         "  unsync NAMESERVER/PATH        let a synchronised component go on in its own context\n"
         "                                (as given to sync; active there if it was running)\n"
         "  time                          print the simulation time\n"
         "  timestep                      print the simulation time step\n"
         "  pose NAME [X Y Z ROLL PITCH YAW]\n"
         "                                print a scene object's pose in the world, or move\n"
         "                                it (with what hangs below it) there: metres, and\n"
         "                                radians with R = Rz(YAW) Ry(PITCH) Rx(ROLL)\n"
         "\n"
         "Port tools, for any components in the naming service (no simulator needed); a\n"
         "COMPONENT is an instance name (<hostname>.host_cxt/<name>.rtc) or a naming path:\n"
         "  ports COMPONENT               list its ports: direction, data type, connections\n"
         "  connect OUT_COMPONENT:PORT IN_COMPONENT:PORT [--subscription flush|new|periodic]\n"
         "          [--buffer N]          connect an output port to an input port of the same\n"
         "                                data type (default flush: each sample is delivered\n"
         "                                within its write; --buffer: samples the buffers hold)\n"
         "  disconnect OUT_COMPONENT:PORT IN_COMPONENT:PORT\n"
         "                                end the connections between the two ports\n"
         "\n"
         "Exit status: 0 done; 1 a failure, named in the message (for the simulator's\n"
         "commands its own output says why); 2 a wrong command line; 3 no simulator (or,\n"
         "for the port tools, no naming service) reachable; 4 no answer within the answer\n"
         "time-out (the simulator may still carry it out).\n";
}

ParseOutcome parseClientArguments(const std::vector<std::string>& args,
                                  const std::string& hostname) {
  ParseOutcome outcome;
  ClientCommand& command = outcome.command;
  command.nameServer = "localhost:2809";
  command.path = defaultDediredPath(hostname);
  // Asking for help anywhere, even after a command, shows the usage.
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      outcome.help = true;
      return outcome;
    }
  }
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const SecondsOption* seconds = secondsOption(arg);
    if (arg == "--nameserver" || arg == "-n" || arg == "--path" || arg == "-p" || seconds != nullptr) {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        outcome.error = "option " + arg + " needs a value";
        return outcome;
      }
      const std::string& value = args[++i];
      if (seconds != nullptr) {
        double number = 0.0;
        if (!parseNumber(value, number) || number < 0) {
          outcome.error = "option " + arg + " needs a number of seconds, not " + value;
          return outcome;
        }
        (seconds->plain != nullptr ? command.*(seconds->plain) : command.timeouts.*(seconds->timeout)) = number;
        continue;
      }
      (arg == "--nameserver" || arg == "-n" ? command.nameServer : command.path) = value;
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      outcome.error = "unknown option " + arg;
      return outcome;
    }
    break;
  }
  if (i >= args.size()) {
    outcome.error = "no command given";
    return outcome;
  }
  command.name = args[i];
  command.arguments.assign(args.begin() + static_cast<long>(i) + 1, args.end());
  auto sub = subCommands().find(command.name);
  if (sub == subCommands().end()) {
    outcome.error = "unknown command " + command.name;
    return outcome;
  }
  int count = static_cast<int>(command.arguments.size());
  if (count < sub->second.minArguments || count > sub->second.maxArguments) {
    outcome.error = "wrong number of arguments for " + command.name;
    return outcome;
  }
  if (command.name == "spawn" && componentKindOfClientWord(command.arguments[0]) == nullptr) {
    outcome.error = "unknown component kind " + command.arguments[0] + " (" + clientWords(", ", " or ") + ")";
    return outcome;
  }
  if (isPortCommand(command.name)) {
    outcome.error = parsePortCommand(command.name, command.arguments, hostname, command.port);
    if (!outcome.error.empty()) return outcome;
  }
  if (command.name == "pose") {
    if (count != 1 && count != 7) {
      outcome.error = "wrong number of arguments for pose (a name, then none or all six of X Y Z ROLL PITCH YAW)";
      return outcome;
    }
    for (int n = 1; n < count; ++n) {
      double value = 0;
      if (!parseNumber(command.arguments[static_cast<size_t>(n)], value)) {
        outcome.error = "pose needs finite numbers for X Y Z ROLL PITCH YAW, not " +
                        command.arguments[static_cast<size_t>(n)];
        return outcome;
      }
    }
  }
  outcome.ok = true;
  return outcome;
}

std::string secondsText(double seconds) {
  std::ostringstream text;
  text << seconds << " s";
  return text.str();
}

std::string absolutePath(const std::string& path, const std::string& directory) {
  if (path.empty() || path[0] == '/' || directory.empty()) return path;
  return directory + (directory.back() == '/' ? "" : "/") + path;
}

std::string returnValueName(qlv::RETURN_VALUE value) {
  switch (value) {
    case qlv::RETVAL_OK: return "RETVAL_OK";
    case qlv::RETVAL_INVALID_PRECONDITION: return "RETVAL_INVALID_PRECONDITION";
    case qlv::RETVAL_OBJECT_NOT_FOUND: return "RETVAL_OBJECT_NOT_FOUND";
    case qlv::RETVAL_NOT_IMPLEMENTED: return "RETVAL_NOT_IMPLEMENTED";
    case qlv::RETVAL_UNKNOWN_ERROR: return "RETVAL_UNKNOWN_ERROR";
    default: break;
  }
  std::ostringstream text;
  text << "RETURN_VALUE(" << static_cast<int>(value) << ")";
  return text.str();
}

int runClientCommand(qlv::Simulator_ptr simulator, const ClientCommand& command,
                     std::ostream& out, std::ostream& err) {
  const std::string& name = command.name;
  const std::vector<std::string>& a = command.arguments;
  if (name == "load") {
    const std::string scene = absolutePath(a[0], currentDirectory());
    return report(simulator->loadProject(scene.c_str()), "Scene loaded: " + scene,
                  "loading " + scene + " failed", out, err);
  }
  if (name == "start")
    return report(simulator->start(), "Simulation started.", "start failed", out, err);
  if (name == "pause")
    return report(simulator->pause(), "Simulation paused.", "pause failed", out, err);
  if (name == "resume") {
    const qlv::RETURN_VALUE value = simulator->resume();
    if (value == qlv::RETVAL_INVALID_PRECONDITION) {
      err << "quillon: resume failed: the simulation is not paused, so nothing was resumed (start begins a new "
             "run)\n";
      return 1;
    }
    return report(value, "Simulation resumed.", "resume failed", out, err);
  }
  if (name == "stop")
    return report(simulator->stop(), "Simulation stopped.", "stop failed", out, err);
  if (name == "spawn") {
    const ComponentKind* kind = componentKindOfClientWord(a[0]);
    const SpawnOperation operation = kind != nullptr ? spawnOperation(kind->typeName) : nullptr;
    if (operation == nullptr) {
      err << "quillon: unknown component kind " << a[0] << "\n";
      return 1;
    }
    const std::string argument = a.size() > 2 ? a[2] : std::string();
    return report((simulator->*operation)(a[1].c_str(), argument.c_str()),
                  std::string(kind->typeName) + " spawned for " + a[1] + ".",
                  std::string("spawning a ") + kind->typeName + " for " + a[1] + " failed", out, err);
  }
  if (name == "kill")
    return report(simulator->killRobotRTC(a[0].c_str()), "Component " + a[0] + " killed.",
                  "killing " + a[0] + " failed", out, err);
  if (name == "killall")
    return report(simulator->killAllRobotRTC(), "All components killed.", "killall failed", out,
                  err);
  if (name == "sync")
    return report(simulator->synchronizeRTC(a[0].c_str()), "Synchronised: " + a[0],
                  "synchronising " + a[0] + " failed", out, err);
  if (name == "unsync") {
    try {
      return report(simulator->unsynchronizeRTC(a[0].c_str()), "Released from the simulation: " + a[0],
                    "releasing " + a[0] + " failed", out, err);
    } catch (const CORBA::BAD_OPERATION&) {
      err << "quillon: releasing " << a[0] << " failed: this simulator's service has no unsynchronizeRTC"
          << " (it was built before that operation)\n";
      return 1;
    }
  }
  if (name == "synced") {
    qlv::StringSeq_var paths;
    qlv::RETURN_VALUE value = simulator->getSynchronizingRTCs(paths.out());
    if (value != qlv::RETVAL_OK) return report(value, "", "listing failed", out, err);
    if (paths->length() == 0) out << "No component is synchronised.\n";
    for (CORBA::ULong i = 0; i < paths->length(); ++i) out << paths[i].in() << "\n";
    return 0;
  }
  if (name == "pose" && a.size() == 1) {
    RTC::Pose3D pose;
    const qlv::RETURN_VALUE value = simulator->getObjectPose(a[0].c_str(), pose);
    return report(value, a[0] + ": " + poseText(pose), "reading the pose of " + a[0] + " failed", out, err);
  }
  if (name == "pose") {
    const RTC::Pose3D pose = givenPose(a);
    return report(simulator->setObjectPose(a[0].c_str(), pose), a[0] + " moved to " + poseText(pose) + ".",
                  "moving " + a[0] + " failed", out, err);
  }
  if (name == "time" || name == "timestep") {
    CORBA::Float seconds = 0.0f;
    bool time = name == "time";
    qlv::RETURN_VALUE value =
        time ? simulator->getSimulationTime(seconds) : simulator->getSimulationTimeStep(seconds);
    std::ostringstream text;
    text << (time ? "Simulation time: " : "Simulation time step: ") << seconds << " s";
    return report(value, text.str(), "reading the time failed", out, err);
  }
  err << "quillon: unknown command " << name << "\n";
  return 1;
}

}  // namespace quillon

/*
 * Turns the client's words into a checked ClientCommand and carries that command out on the
 * simulator, printing the result and returning an exit status. parseClientArguments reads the
 * client's options, finds the sub-command in a table and checks its arguments, and
 * runClientCommand then relies on those checks when it indexes them. Simulator results mostly pass
 * through report, which picks the stream and the status. An optional HeldLister translates between
 * the names a user types and those the simulator holds components under; spawn, kill and unsync
 * manage without it, while list does not.
 */
#include "tools/ClientCommands.h"

#include <limits.h>
#include <unistd.h>

#include <map>
#include <sstream>

#include "base/ComponentKinds.h"
#include "tools/ArgumentNumbers.h"
#include "tools/CommandLine.h"
#include "tools/ComponentNames.h"

namespace quillon {
namespace {

// How many arguments a sub-command accepts, both limits included and the command word itself not
// counted. For pose the count is taken after --degrees has been removed.
struct SubCommand {
  int minArguments;
  int maxArguments;
  const char* shape;  // what it takes, for the usage error
};

// The port tools read their own arguments.
const std::map<std::string, SubCommand>& subCommands() {
  // A word missing here is rejected as an unknown command. The limits of the port tools' rows are
  // not applied, because parseClientArguments hands those commands over before it counts. ls needs
  // a row of its own, since the lookup comes before it is renamed to list.
  static const std::map<std::string, SubCommand> table = {
      {"load", {1, 1, "FILE"}},
      {"start", {0, 0, "nothing"}},
      {"pause", {0, 0, "nothing"}},
      {"resume", {0, 0, "nothing"}},
      {"stop", {0, 0, "nothing"}},
      {"spawn", {2, 3, "KIND OBJECT [ARGUMENT]"}},
      {"kill", {1, 1, "NAME"}},
      {"killall", {0, 0, "nothing"}},
      {"list", {0, 0, "nothing"}},
      {"ls", {0, 0, "nothing"}},
      {"sync", {1, 1, "COMPONENT or NAMESERVER/PATH"}},
      {"synced", {0, 0, "nothing"}},
      {"unsync", {1, 1, "COMPONENT or NAMESERVER/PATH"}},
      {"time", {0, 0, "nothing"}},
      {"timestep", {0, 0, "nothing"}},
      {"pose", {1, 7, "a name, then none or all six of X Y Z ROLL PITCH YAW"}},
      {"ports", {0, 100, ""}},
      {"connect", {0, 100, ""}},
      {"disconnect", {0, 100, ""}},
  };
  return table;
}

// The text given to sync as the service takes it, NAMESERVER/PATH: an
// instance name, a naming path or an rtshell path is completed with the
// client's naming service.
std::string syncText(const std::string& text, const std::string& nameServer, const std::string& hostName) {
  ComponentName name;
  // Text that cannot be read as a component name goes on unchanged, which leaves the decision to
  // the service.
  if (!parseComponentName(text, hostName, name)) return text;
  // A naming service written in the text itself wins over the client's.
  if (!name.nameServer.empty()) return name.nameServer + "/" + name.path;
  const std::string::size_type slash = text.find('/');
  if (text[0] != '/' && slash != std::string::npos) {
    // NAMESERVER/PATH already, unless the first part is a naming context.
    const std::string first = text.substr(0, slash);
    // "pc.host_cxt/CameraRTC0.rtc" has the first part "pc.host_cxt", a naming context, so it still
    // gets the client's naming service in front; a first part such as "pc:2809" means the text is
    // complete. The size test must come first, because size() - 4 would wrap round for a shorter
    // part and make compare throw.
    if (first.size() < 4 || first.compare(first.size() - 4, 4, "_cxt") != 0) return text;
  }
  return nameServer + "/" + name.path;
}

const double kPi = 3.14159265358979323846;

// The pose given after the object's name: x y z roll pitch yaw, the angles
// in radians or degrees.
RTC::Pose3D givenPose(const std::vector<std::string>& a, bool degrees) {
  double v[6] = {0, 0, 0, 0, 0, 0};
  // Element 0 is the object's name, so the numbers are elements 1 to 6 and the vector must hold
  // seven. parseNumber's result can be ignored here because parseClientArguments has already
  // refused a pose with an unreadable number.
  for (int i = 0; i < 6; ++i) parseNumber(a[static_cast<size_t>(i) + 1], v[i]);
  // Only the three angles are scaled, never the position: 90 degrees becomes about 1.5708 radians.
  const double angle = degrees ? kPi / 180.0 : 1.0;
  RTC::Pose3D pose;
  pose.position.x = v[0];
  pose.position.y = v[1];
  pose.position.z = v[2];
  pose.orientation.r = v[3] * angle;
  pose.orientation.p = v[4] * angle;
  pose.orientation.y = v[5] * angle;
  return pose;
}

// The client's words, in the table's order, each followed by `separator`
// but the last, which `last` precedes instead when there are several.
std::string clientWords(const char* separator, const char* last) {
  std::vector<const char*> words;
  for (const ComponentKind& kind : componentKinds()) {
    // A kind without a client word cannot be spawned by the client, so it is left out of the usage
    // text and the error message too.
    if (kind.clientWord != nullptr) words.push_back(kind.clientWord);
  }
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) {
    // With the separators ", " and " or ", three words A, B and C give "A, B or C". Two words are
    // joined by `last` alone, and a single word gets neither.
    if (i > 0) text += i + 1 == words.size() ? last : separator;
    text += words[i];
  }
  return text;
}

std::string currentDirectory() {
  char path[PATH_MAX];
  // An empty result stands for failure; absolutePath then leaves a relative path as it is.
  return getcwd(path, sizeof(path)) != nullptr ? path : "";
}

}  // namespace

// Maps a component type to a pointer to the stub's member function, which spawnComponent calls on
// the simulator reference. The keys must match the typeName values of the component kinds: a kind
// with a client word but no entry here passes the parser and is then refused at the spawn.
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
  // Success text goes to out and failures to err, so the two can be redirected apart. Callers that
  // have already ruled out RETVAL_OK pass an empty done, which is then never printed.
  if (value == qlv::RETVAL_OK) {
    out << done << "\n";
    return 0;
  }
  err << "quillon: " << failed << ": the simulator answered " << returnValueName(value)
      << " (its output says why)\n";
  return 1;
}

// The held component of the kind for object, into found; false when held
// cannot tell.
bool spawnedAs(const HeldLister& held, const ComponentKind& kind, const std::string& object, HeldComponent& found) {
  // An empty std::function throws when called, so a missing lister has to be caught before the
  // loop.
  if (!held) return false;
  try {
    // Asks for this one kind and passes false for synchronised, as a freshly spawned component is
    // what is wanted. If several entries name the same object, the first one listed is taken.
    for (const HeldComponent& h : held({kind.typeName}, false)) {
      if (h.object != object) continue;
      found = h;
      return true;
    }
  } catch (const PortError&) {
  } catch (const CORBA::SystemException&) {
    // The spawn is done; only its name is not known.
  }
  return false;
}

// Goes from the client word to the kind, from the kind to the stub's operation, and calls it with
// the object's name and the optional argument. The instance name is looked up afterwards as an
// extra: failing to find it shortens the message but does not change the exit status.
int spawnComponent(qlv::Simulator_ptr simulator, const ClientCommand& command, std::ostream& out,
                   std::ostream& err, const HeldLister& held) {
  const std::vector<std::string>& a = command.arguments;
  const ComponentKind* kind = componentKindOfClientWord(a[0]);
  const SpawnOperation operation = kind != nullptr ? spawnOperation(kind->typeName) : nullptr;
  // Covers both an unknown word and a known kind without an operation. It also guards the uses of
  // kind below, which is not null once operation is set.
  if (operation == nullptr) {
    err << "quillon: unknown component kind " << a[0] << "\n";
    return 1;
  }
  // The operation takes two strings in every case, so a missing third word is passed as an empty
  // one.
  const std::string argument = a.size() > 2 ? a[2] : std::string();
  const qlv::RETURN_VALUE value = (simulator->*operation)(a[1].c_str(), argument.c_str());
  std::string done = std::string(kind->typeName) + " spawned for " + a[1];
  HeldComponent found;
  // The order matters: the listing is asked for only after a successful spawn, and found is read
  // only when spawnedAs has filled it.
  if (value == qlv::RETVAL_OK && spawnedAs(held, *kind, a[1], found))
    done += ": " + found.instance + " (" + found.path + ")";
  return report(value, done + ".", std::string("spawning a ") + kind->typeName + " for " + a[1] + " failed", out,
                err);
}

// The name the simulator holds the component named by the command's
// argument under: a held one's, else the argument as sync completes it.
std::string heldName(const ClientCommand& command, const HeldLister& held) {
  const std::string& given = command.arguments[0];
  if (held) {
    try {
      // Passes true for synchronised, because the component to be released is a synchronised one.
      // The list is kept in a variable so that it is still there when found is read.
      const std::vector<HeldComponent> listed = held({}, true);
      const HeldComponent* found = findHeld(listed, given, command.hostName);
      if (found != nullptr) return found->holderName;
    } catch (const PortError&) {
    } catch (const CORBA::SystemException&) {
      // Then the text as given decides.
    }
  }
  // Reached without a lister, when the listing failed or when nothing matched. Completing the text
  // just as the parser does for sync gives the same name that sync sent for the same words.
  return syncText(given, command.nameServer, command.hostName);
}

// kill takes the name the simulator holds a component under (its object, or
// the text given to sync), its instance name or its naming path. The spawned
// ones are looked for first: they cost the simulator no task.
int killComponent(qlv::Simulator_ptr simulator, const ClientCommand& command, std::ostream& out,
                  std::ostream& err, const HeldLister& held) {
  const std::string& given = command.arguments[0];
  // Declared outside the try block because found is read after it, and because the error message
  // below names the listed components.
  std::vector<HeldComponent> listed;
  bool known = false;
  const HeldComponent* found = nullptr;
  if (held) {
    try {
      listed = held({}, false);
      found = findHeld(listed, given, command.hostName);
      if (found == nullptr) {
        // The first list is replaced only while found is null, so no pointer into the old elements
        // is left behind.
        listed = held({}, true);
        found = findHeld(listed, given, command.hostName);
      }
      // Set only once the listing has been read without an exception. If the second request
      // throws, known stays false and the message below makes no claim about what the simulator
      // holds.
      known = true;
    } catch (const PortError&) {
    } catch (const CORBA::SystemException&) {
      // Then the simulator alone decides what the name means.
    }
  }
  // The request is sent even when no listed component matched, with the text as given, so the
  // simulator has the last word.
  const std::string name = found != nullptr ? found->holderName : given;
  std::string shown = given;
  // The message shows both names when they differ: killing CameraRTC0, held under the name cam, is
  // reported as "CameraRTC0 (cam)".
  if (found != nullptr && found->holderName != given) shown += " (" + found->holderName + ")";
  const qlv::RETURN_VALUE value = simulator->killRobotRTC(name.c_str());
  if (value == qlv::RETVAL_OK) {
    out << "Component " << shown << " killed.\n";
    return 0;
  }
  // The detailed message needs a complete listing without a match. In the other cases the
  // simulator's own result is reported, since the name was either found or could not be checked.
  if (known && found == nullptr) {
    err << "quillon: killing " << given << " failed: the simulator holds no component of that name; "
        << (listed.empty() ? std::string("it holds none") : "it holds " + heldNames(listed))
        << " (kill takes the object's name, the instance name or the naming path)\n";
    return 1;
  }
  return report(value, "", "killing " + shown + " failed", out, err);
}

}  // namespace

std::string defaultDediredPath(const std::string& hostname) {
  return hostname + ".host_cxt/DEDIRED0.rtc";
}

// The KIND words come from the component table and follow it by themselves. The rest is fixed
// text, so a changed default, option or command has to be changed here as well: the 5 and 30
// seconds repeat ClientTimeouts, and localhost:2809 repeats parseClientArguments.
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
         "  spawn KIND OBJECT [ARGUMENT]  create a component for a scene object and print its\n"
         "                                instance name; KIND: " + clientWords(" ", " ") + "\n"
         "  list (or ls)                  list what the simulator holds: kind, object, instance\n"
         "                                name, naming path, state, synchronised or not\n"
         "  kill NAME                     end a component the simulator holds: NAME is its object\n"
         "                                (or the text given to sync), instance name or naming path\n"
         "  killall                       end every component the simulator holds\n"
         "  sync COMPONENT                run an outside component in step with the simulation;\n"
         "                                COMPONENT as below, or NAMESERVER/PATH\n"
         "  synced                        list the components so synchronised\n"
         "  unsync COMPONENT              let a synchronised component go on in its own context\n"
         "                                (named as for sync; active there if it was running)\n"
         "  time                          print the simulation time\n"
         "  timestep                      print the simulation time step\n"
         "  pose NAME [X Y Z ROLL PITCH YAW] [--degrees]\n"
         "                                print a scene object's pose in the world, or move it\n"
         "                                (with what hangs below it) there and print the pose\n"
         "                                read back: metres, and radians (degrees with\n"
         "                                --degrees, -d) with R = Rz(YAW) Ry(PITCH) Rx(ROLL)\n"
         "\n"
         "Port tools, for any components in the naming service (no simulator needed):\n"
         "  ports COMPONENT               list its ports: direction, data type, connections\n"
         "                                (each peer written as connect takes it)\n"
         "  connect OUT_COMPONENT:PORT IN_COMPONENT:PORT [--subscription flush|new|periodic]\n"
         "          [--buffer N] [--property KEY=VALUE]...\n"
         "                                connect an output port to an input port of the same\n"
         "                                data type (default flush: each sample is delivered\n"
         "                                within its write; --buffer: samples the buffers hold;\n"
         "                                -p KEY=VALUE: a connector property, such as\n"
         "                                dataport.publisher.push_rate=10 for periodic)\n"
         "  disconnect OUT_COMPONENT:PORT IN_COMPONENT:PORT\n"
         "                                end the connections between the two ports\n"
         "\n"
         "A COMPONENT is an instance name (CameraRTC0: <hostname>.host_cxt/CameraRTC0.rtc), a\n"
         "naming path (pc.host_cxt/CameraRTC0.rtc; a name ending in .rtc, such as Seq0.rtc, is a\n"
         "path from the naming root), or rtshell's /HOST[:PORT]/PATH; COMPONENT:PORT names a port.\n"
         "\n"
         "Exit status: 0 done; 1 a failure, named in the message (for the simulator's\n"
         "commands its own output says why); 2 a wrong command line; 3 no simulator (or,\n"
         "for the port tools, no naming service) reachable; 4 no answer within the answer\n"
         "time-out (the simulator may still carry it out).\n";
}

// Ends in one of three ways: help set, error filled, or ok set. With help, ok stays false and
// error empty, so a caller has to look at help before it treats a false ok as a failure.
ParseOutcome parseClientArguments(const std::vector<std::string>& args,
                                  const std::string& hostname) {
  ParseOutcome outcome;
  ClientCommand& command = outcome.command;
  // The defaults are stored before the options are parsed, so an option given simply overwrites
  // its default.
  command.nameServer = "localhost:2809";
  command.path = defaultDediredPath(hostname);
  command.hostName = hostname;
  auto seconds = [](const char* name, double& into) {
    // The returned function outlives the call that makes it. That works because into refers to a
    // field of command, which lasts until the parse is over, and name points to a string literal.
    return [name, &into](const std::string& value) -> std::string {
      double number = 0.0;
      // Zero is let through on purpose: it means waiting for good for the two time-outs and
      // looking once for --wait.
      if (!parseNumber(value, number) || number < 0)
        return std::string(name) + " takes a number of seconds from 0, not '" + value + "'";
      into = number;
      return "";
    };
  };
  auto text = [](std::string& into) {
    return [&into](const std::string& value) -> std::string {
      into = value;
      return "";
    };
  };
  const std::vector<OptionSpec> options = {
      {"--nameserver", "-n", true, text(command.nameServer)},
      {"--path", "-p", true, text(command.path)},
      {"--wait", "-w", true, seconds("--wait", command.waitSeconds)},
      {"--timeout", "-t", true, seconds("--timeout", command.timeouts.call)},
      {"--answer-timeout", "-a", true, seconds("--answer-timeout", command.timeouts.answer)},
  };
  // Parsing stops at the command word, so that what follows is left for the command's own parser.
  // Otherwise -p after connect, a connector property there, would be taken for the client's
  // --path.
  const CommandLine line = parseCommandLine(args, options, true);
  if (line.help) {
    outcome.help = true;
    return outcome;
  }
  if (!line.error.empty()) {
    outcome.error = line.error;
    return outcome;
  }
  if (line.positional.empty()) {
    outcome.error = "no command given";
    return outcome;
  }
  command.name = line.positional[0];
  command.arguments.assign(line.positional.begin() + 1, line.positional.end());
  auto sub = subCommands().find(command.name);
  if (sub == subCommands().end()) {
    outcome.error = "unknown command " + command.name;
    return outcome;
  }
  // Renamed after the lookup, so runClientCommand needs only the one name; sub still points to the
  // row for ls, whose limits are the same.
  if (command.name == "ls") command.name = "list";
  // Port tools leave here with their arguments read into command.port, and the count and pose
  // checks below do not concern them.
  if (isPortCommand(command.name)) {
    outcome.error = parsePortCommand(command.name, command.arguments, hostname, command.port);
    outcome.ok = outcome.error.empty();
    return outcome;
  }
  if (command.name == "pose") {
    // The setter returns an empty string because parseCommandLine takes any other text as an
    // error.
    const std::vector<OptionSpec> poseOptions = {{"--degrees", "-d", false, [&command](const std::string&) {
                                                    command.degrees = true;
                                                    return std::string();
                                                  }}};
    const CommandLine poseLine = parseCommandLine(command.arguments, poseOptions);
    if (!poseLine.error.empty()) {
      outcome.error = poseLine.error + " for pose";
      return outcome;
    }
    // The flag is gone before the arguments are counted, so "arm 0 0 1 0 0 90 --degrees" counts as
    // seven. Negative coordinates stay in the list, as parseCommandLine does not take a number for
    // an option.
    command.arguments = poseLine.positional;
  }
  int count = static_cast<int>(command.arguments.size());
  if (count < sub->second.minArguments || count > sub->second.maxArguments) {
    outcome.error = "wrong number of arguments for " + command.name + " (" + sub->second.shape + ")";
    return outcome;
  }
  // Reading arguments[0] relies on the count check above, which guarantees spawn at least two
  // arguments.
  if (command.name == "spawn" && componentKindOfClientWord(command.arguments[0]) == nullptr) {
    outcome.error = "unknown component kind " + command.arguments[0] + " (" + clientWords(", ", " or ") + ")";
    return outcome;
  }
  // Only sync is completed here. The name for unsync is settled in heldName when the command runs,
  // because it may be an instance name that needs the simulator's list.
  if (command.name == "sync") command.arguments[0] = syncText(command.arguments[0], command.nameServer, hostname);
  if (command.name == "pose") {
    // The table can express only a range, so two to six arguments get past the first check and are
    // refused here.
    if (count != 1 && count != 7) {
      outcome.error = "wrong number of arguments for pose (" + std::string(sub->second.shape) + ")";
      return outcome;
    }
    // Starts at 1 to skip the object's name; with the name alone the loop does not run. givenPose
    // depends on this check.
    for (int n = 1; n < count; ++n) {
      double value = 0;
      if (!parseNumber(command.arguments[static_cast<size_t>(n)], value)) {
        outcome.error = "pose needs finite numbers for X Y Z ROLL PITCH YAW, not '" +
                        command.arguments[static_cast<size_t>(n)] + "'";
        return outcome;
      }
    }
  }
  outcome.ok = true;
  return outcome;
}

std::string poseText(const RTC::Pose3D& pose, bool degrees) {
  // The inverse of the factor in givenPose, so an angle of 1.5708 radians is shown as about 90
  // degrees.
  const double angle = degrees ? 180.0 / kPi : 1.0;
  std::ostringstream text;
  // Adding 0 turns a negative zero (an angle of nothing) into a plain 0.
  text << "position (" << pose.position.x + 0.0 << ", " << pose.position.y + 0.0 << ", " << pose.position.z + 0.0
       << ") m, roll-pitch-yaw (" << pose.orientation.r * angle + 0.0 << ", " << pose.orientation.p * angle + 0.0
       << ", " << pose.orientation.y * angle + 0.0 << (degrees ? ") deg" : ") rad");
  return text.str();
}

std::string secondsText(double seconds) {
  std::ostringstream text;
  text << seconds << " s";
  return text.str();
}

std::string absolutePath(const std::string& path, const std::string& directory) {
  // From the directory /work, scenes/a becomes /work/scenes/a; from the root directory no second
  // slash is added. The path is only joined, so parts such as ".." stay in it.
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
    // A value outside the enum, as another build of the service might send, goes on to the numeric
    // text below.
    default: break;
  }
  std::ostringstream text;
  text << "RETURN_VALUE(" << static_cast<int>(value) << ")";
  return text.str();
}

// Dispatches on the command's name and expects a command that parseClientArguments accepted, since
// the branches index the arguments without counting them again.
int runClientCommand(qlv::Simulator_ptr simulator, const ClientCommand& command,
                     std::ostream& out, std::ostream& err, const HeldLister& held) {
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
    // This one result has a known meaning for resume, so it gets its own explanation instead of
    // the general text from report.
    if (value == qlv::RETVAL_INVALID_PRECONDITION) {
      err << "quillon: resume failed: the simulation is not paused, so nothing was resumed (start begins a new "
             "run)\n";
      return 1;
    }
    return report(value, "Simulation resumed.", "resume failed", out, err);
  }
  if (name == "stop")
    return report(simulator->stop(), "Simulation stopped.", "stop failed", out, err);
  if (name == "spawn") return spawnComponent(simulator, command, out, err, held);
  if (name == "kill") return killComponent(simulator, command, out, err, held);
  if (name == "killall")
    return report(simulator->killAllRobotRTC(), "All components killed.", "killall failed", out,
                  err);
  if (name == "list") {
    if (!held) {
      err << "quillon: list needs the naming service\n";
      return 1;
    }
    // Unlike spawn and kill, list has nothing to fall back on, so a PortError ends it with status
    // 1. A CORBA system exception is left to the caller.
    try {
      out << heldText(held({}, true));
      return 0;
    } catch (const PortError& e) {
      err << "quillon: listing failed: " << e.what() << "\n";
      return 1;
    }
  }
  if (name == "sync")
    return report(simulator->synchronizeRTC(a[0].c_str()), "Synchronised: " + a[0],
                  "synchronising " + a[0] + " failed", out, err);
  if (name == "unsync") {
    const std::string text = heldName(command, held);
    // A service that does not know an operation's name answers with BAD_OPERATION. Only that
    // exception is handled here; time-outs and lost connections go on to the caller.
    try {
      return report(simulator->unsynchronizeRTC(text.c_str()), "Released from the simulation: " + text,
                    "releasing " + text + " failed", out, err);
    } catch (const CORBA::BAD_OPERATION&) {
      err << "quillon: releasing " << a[0] << " failed: this simulator's service has no unsynchronizeRTC"
          << " (it was built before that operation)\n";
      return 1;
    }
  }
  if (name == "synced") {
    // The _var owns the sequence the call returns and frees it on every way out.
    qlv::StringSeq_var paths;
    qlv::RETURN_VALUE value = simulator->getSynchronizingRTCs(paths.out());
    // The result is checked before the sequence is read, as its content counts only after
    // RETVAL_OK.
    if (value != qlv::RETVAL_OK) return report(value, "", "listing failed", out, err);
    if (paths->length() == 0) out << "No component is synchronised.\n";
    for (CORBA::ULong i = 0; i < paths->length(); ++i) out << paths[i].in() << "\n";
    return 0;
  }
  if (name == "pose" && a.size() == 1) {
    RTC::Pose3D pose;
    const qlv::RETURN_VALUE value = simulator->getObjectPose(a[0].c_str(), pose);
    // The text is put together before the result is examined, but report prints it only for
    // RETVAL_OK.
    return report(value, a[0] + ": " + poseText(pose, command.degrees), "reading the pose of " + a[0] + " failed",
                  out, err);
  }
  if (name == "pose") {
    const RTC::Pose3D pose = givenPose(a, command.degrees);
    const qlv::RETURN_VALUE value = simulator->setObjectPose(a[0].c_str(), pose);
    if (value != qlv::RETVAL_OK) return report(value, "", "moving " + a[0] + " failed", out, err);
    // What the host made of it: its Euler angles may turn the same rotation
    // into other numbers.
    RTC::Pose3D now;
    // The move itself has succeeded by now, so a failed read-back still returns 0 and shows the
    // pose as it was given.
    if (simulator->getObjectPose(a[0].c_str(), now) != qlv::RETVAL_OK) {
      out << a[0] << " moved to " << poseText(pose, command.degrees) << " (as given; reading it back failed).\n";
      return 0;
    }
    out << a[0] << " moved, read back: " << poseText(now, command.degrees) << ".\n";
    return 0;
  }
  if (name == "time" || name == "timestep") {
    CORBA::Float seconds = 0.0f;
    // Both queries fill the same kind of variable, so one branch serves them and this flag picks
    // the operation and the wording.
    bool time = name == "time";
    qlv::RETURN_VALUE value =
        time ? simulator->getSimulationTime(seconds) : simulator->getSimulationTimeStep(seconds);
    std::ostringstream text;
    text << (time ? "Simulation time: " : "Simulation time step: ") << seconds << " s";
    return report(value, text.str(), "reading the time failed", out, err);
  }
  // The port tools' words would end here too, because they have no branch above.
  err << "quillon: unknown command " << name << "\n";
  return 1;
}

}  // namespace quillon

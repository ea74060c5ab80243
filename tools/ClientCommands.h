#pragma once
// The quillon client's command line and how each sub-command maps onto the
// simulator service, kept free of CORBA set-up so that it can be tested alone.
// The port tools' sub-commands run through the naming service alone.
#include <idl/Simulator.hh>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/HeldComponents.h"
#include "tools/PortCommands.h"

namespace quillon {

// How long the client waits for an answer, in seconds; 0 waits for good.
struct ClientTimeouts {
  // Each call to the naming service and to DEDIRED while linking.
  double call = 5.0;
  // Each operation of the service: the simulator carries them out one at a
  // time on its own thread, each waiting up to its own time-out on any
  // process it calls, so an answer may take several of those.
  double answer = 30.0;
};

struct ClientCommand {
  std::string nameServer;              // host[:port] of the naming service
  std::string path;                    // DEDIRED's name there
  std::string hostName;                // whose default naming context instance names are in
  double waitSeconds = 0.0;            // how long to keep looking for DEDIRED
  ClientTimeouts timeouts;
  std::string name;                    // sub-command
  std::vector<std::string> arguments;  // its arguments (sync's completed to NAMESERVER/PATH)
  bool degrees = false;                // pose: angles in degrees
  PortCommand port;                    // a port tool's, read from the arguments
};

struct ParseOutcome {
  bool ok = false;
  bool help = false;
  std::string error;
  ClientCommand command;
};

// "<hostname>.host_cxt/DEDIRED0.rtc", where the manager binds DEDIRED by default.
std::string defaultDediredPath(const std::string& hostname);

// Parses the arguments after the program name. Options before the command:
// --nameserver/-n HOST[:PORT] (default "localhost:2809"), --path/-p NAME,
// --wait/-w SECONDS, --timeout/-t SECONDS, --answer-timeout/-a SECONDS;
// after it, the command's own (connect's, pose's --degrees).
ParseOutcome parseClientArguments(const std::vector<std::string>& args,
                                  const std::string& hostname);

// The usage text.
std::string clientUsage();

// "position (x, y, z) m, roll-pitch-yaw (r, p, y) rad", or "deg".
std::string poseText(const RTC::Pose3D& pose, bool degrees);

// "5 s", "0.5 s": a time-out as the client's messages name it.
std::string secondsText(double seconds);

// path as the host must be given it: a relative path is taken from
// directory (the client's own folder), not from wherever the host runs.
std::string absolutePath(const std::string& path, const std::string& directory);

// The service operation that spawns a component of the type; nullptr when
// the service has none. The client offers the kinds of the table that have a
// client word, and every one of them has an operation.
typedef qlv::RETURN_VALUE (qlv::_objref_Simulator::*SpawnOperation)(const char*, const char*);
SpawnOperation spawnOperation(const std::string& typeName);

// "RETVAL_OK" etc.; "RETURN_VALUE(<n>)" for a value outside the enum.
std::string returnValueName(qlv::RETURN_VALUE value);

// What the simulator holds: listHeld on the client's naming service. Throws
// PortError or a CORBA exception when it cannot tell.
typedef std::function<std::vector<HeldComponent>(const std::vector<std::string>& kinds, bool synchronised)>
    HeldLister;

// Runs a parsed sub-command against the service. Writes the outcome in plain
// words to out (success) or err (failure). Returns the exit code: 0 when the
// service answered RETVAL_OK, 1 otherwise. CORBA system exceptions pass
// through. A scene to load is named by its absolute path. held, when given,
// names the spawned component at a spawn, lets kill take an instance name or
// naming path, and makes list.
int runClientCommand(qlv::Simulator_ptr simulator, const ClientCommand& command,
                     std::ostream& out, std::ostream& err, const HeldLister& held = HeldLister());

}  // namespace quillon

// quillon: controls a running simulator from the command line through the
// simulator service of its DEDIRED component, and lists and wires components'
// ports through the naming service.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "runtime/OrbMessageLimit.h"
#include "tools/ClientCommands.h"
#include "tools/CommandLine.h"
#include "tools/OtherMachines.h"
#include "tools/PortCommands.h"
#include "tools/SimulatorLink.h"

namespace {

enum ExitCode { kOk = 0, kServiceFailed = 1, kUsage = 2, kUnreachable = 3, kNoAnswer = 4 };

std::string hostname() {
  char name[256] = {0};
  if (gethostname(name, sizeof(name) - 1) != 0) return "localhost";
  return name;
}

using Clock = std::chrono::steady_clock;

int lostSimulator(const quillon::ClientCommand& command, const CORBA::SystemException& e) {
  std::cerr << "quillon: lost the simulator during " << command.name << " (CORBA::" << e._name()
            << ")\n";
  return kUnreachable;
}

// The operation reached the simulator, which may still carry it out.
int noAnswer(const quillon::ClientCommand& command) {
  std::cerr << "quillon: the simulator did not answer " << command.name << " within "
            << quillon::secondsText(command.timeouts.answer)
            << "; it may still carry it out (its output says what happened)\n";
  return kNoAnswer;
}

// How long to keep linking again when DEDIRED is deactivated by someone else
// between this client's activation and its call.
const std::chrono::seconds kRelinkTime(10);

// Without --path DEDIRED is looked for in this machine's context and, when
// it is not there, in the other machines': the one found there is used and
// named. Several are refused (LinkError); a naming service that does not
// answer is left to the link to report.
std::string simulatorPath(CORBA::ORB_ptr orb, const quillon::ClientCommand& command, bool& named) {
  if (command.path != quillon::defaultDediredPath(command.hostName)) return command.path;
  std::unique_ptr<quillon::Naming> naming;
  try {
    naming.reset(new quillon::Naming(orb, command.nameServer));
  } catch (const quillon::PortError&) {
    return command.path;
  }
  std::string other;
  try {
    other = quillon::pathOnOtherMachine(*naming, "DEDIRED0", command.hostName);
  } catch (const quillon::PortError& e) {
    throw quillon::LinkError(std::string(e.what()) + " (--path)");
  } catch (const CORBA::SystemException&) {
    return command.path;
  }
  if (other.empty()) return command.path;
  if (!named) std::cerr << "quillon: " << quillon::otherMachineNote("DEDIRED0", command.hostName, other) << "\n";
  named = true;
  return other;
}

// Links to the service and runs the command. DEDIRED not found is tried again
// until the --wait time has passed (a simulator started just before registers
// it a moment later). A call refused with OBJECT_NOT_EXIST reached a provider
// that was deactivated before the call ran, so linking again (which activates
// DEDIRED again) and repeating the call is safe.
int run(const quillon::ClientCommand& command) {
  CORBA::ORB_var orb = quillon::initClientOrb("quillon", command.timeouts);
  const Clock::time_point begin = Clock::now();
  const Clock::time_point lookUntil =
      begin + std::chrono::duration_cast<Clock::duration>(
                  std::chrono::duration<double>(command.waitSeconds));
  const Clock::time_point relinkUntil = std::max(lookUntil, begin + kRelinkTime);
  int code = kOk;
  bool named = false;
  for (;;) {
    try {
      quillon::ClientCommand located = command;
      located.path = simulatorPath(orb.in(), command, named);
      qlv::Simulator_var simulator =
          quillon::linkSimulator(orb, located.nameServer, located.path, located.timeouts);
      const quillon::HeldLister held = [&](const std::vector<std::string>& kinds, bool synchronised) {
        return quillon::listHeld(orb.in(), simulator.in(), located.nameServer, located.path, kinds, synchronised);
      };
      code = quillon::runClientCommand(simulator, located, std::cout, std::cerr, held);
      break;
    } catch (const quillon::LinkError& e) {
      if (Clock::now() < lookUntil) {
        usleep(100000);
        continue;
      }
      std::cerr << "quillon: no simulator reachable: " << e.what() << "\n";
      code = kUnreachable;
      break;
    } catch (const CORBA::OBJECT_NOT_EXIST& e) {
      if (Clock::now() < relinkUntil) continue;
      code = lostSimulator(command, e);
      break;
    } catch (const CORBA::TIMEOUT&) {
      code = noAnswer(command);
      break;
    } catch (const CORBA::SystemException& e) {
      code = lostSimulator(command, e);
      break;
    }
  }
  orb->destroy();
  return code;
}

// The port tools need no simulator.
int runPorts(const quillon::ClientCommand& command) {
  CORBA::ORB_var orb = quillon::initClientOrb("quillon", command.timeouts);
  const int code = quillon::runPortCommand(orb, command.nameServer, command.waitSeconds, command.timeouts.call,
                                           command.port, std::cout, std::cerr);
  orb->destroy();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::vector<std::string> args(argv + 1, argv + argc);
    quillon::ParseOutcome parsed = quillon::parseClientArguments(args, hostname());
    if (parsed.help) {
      std::cout << quillon::clientUsage();
      return kOk;
    }
    if (!parsed.ok) {
      std::cerr << quillon::usageErrorText("quillon", parsed.error);
      return kUsage;
    }
    // A real 1.1 output port's profile carries its last sample, an image or a
    // cloud as well: the ORB takes messages as large as the plug-in's. No
    // thread runs yet, so setenv is safe.
    quillon::raiseOrbMessageLimit();
    if (quillon::isPortCommand(parsed.command.name)) return runPorts(parsed.command);
    return run(parsed.command);
  } catch (const CORBA::Exception& e) {
    std::cerr << "quillon: CORBA failure (" << e._name() << ")\n";
  } catch (const std::exception& e) {
    std::cerr << "quillon: " << e.what() << "\n";
  }
  return kUnreachable;
}

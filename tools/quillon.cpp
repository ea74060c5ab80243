// quillon: controls a running simulator from the command line through the
// simulator service of its DEDIRED component.
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "tools/ClientCommands.h"
#include "tools/SimulatorLink.h"

namespace {

enum ExitCode { kOk = 0, kServiceFailed = 1, kUsage = 2, kUnreachable = 3 };

std::string hostname() {
  char name[256] = {0};
  if (gethostname(name, sizeof(name) - 1) != 0) return "localhost";
  return name;
}

// Looks for DEDIRED until it is found or the allowed time has passed: a
// simulator started just before registers it a moment later.
qlv::Simulator_ptr link(CORBA::ORB_ptr orb, const quillon::ClientCommand& command) {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration<double>(command.waitSeconds);
  for (;;) {
    try {
      return quillon::linkSimulator(orb, command.nameServer, command.path);
    } catch (const quillon::LinkError&) {
      if (std::chrono::steady_clock::now() >= deadline) throw;
    }
    usleep(100000);
  }
}

int run(const quillon::ClientCommand& command) {
  CORBA::ORB_var orb = quillon::initClientOrb("quillon");
  int code = kOk;
  try {
    qlv::Simulator_var simulator = link(orb, command);
    code = quillon::runClientCommand(simulator, command, std::cout, std::cerr);
  } catch (const quillon::LinkError& e) {
    std::cerr << "quillon: no simulator reachable: " << e.what() << "\n";
    code = kUnreachable;
  } catch (const CORBA::SystemException& e) {
    std::cerr << "quillon: lost the simulator during " << command.name << " (CORBA::" << e._name()
              << ")\n";
    code = kUnreachable;
  }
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
      std::cerr << "quillon: " << parsed.error << "\n\n" << quillon::clientUsage();
      return kUsage;
    }
    return run(parsed.command);
  } catch (const CORBA::Exception& e) {
    std::cerr << "quillon: CORBA failure (" << e._name() << ")\n";
  } catch (const std::exception& e) {
    std::cerr << "quillon: " << e.what() << "\n";
  }
  return kUnreachable;
}

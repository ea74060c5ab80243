// OpenRTM-aist 2.0: the context is as on 1.2 (runtime/PassContextLine); the
// manager ends through terminate() and join(), which deletes it. terminate()
// runs the manager's shutdown() on a thread of its own that catches nothing,
// so an unbind that fails there (a name removed by someone else, a naming
// service gone or silent) ends the process: the names are unbound first on
// the caller's thread, where the failure can be caught and reported. Its
// built-in corba.args and corba.endpoints give way to 1.x's empty ones.
#include "runtime/MiddlewareLine.h"

#include <rtm/RTC.h>
#include <rtm/Manager.h>
#include <rtm/NamingManager.h>
#include <coil/Properties.h>

#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "runtime/PassContextLine.h"

namespace quillon {

const char* middlewareLine() { return "2.0"; }

std::vector<std::string> lineManagerOptions(const std::vector<std::string>& args) {
  std::vector<std::string> options{"-o", "manager.termination_waittime:0"};
  const coil::Properties config = readGivenConfiguration(args);
  // Only a value given in args or rtc.conf is kept; the built-in default is
  // replaced by 1.x's empty one.
  for (const char* key : {"corba.args", "corba.endpoints"}) {
    const coil::Properties* node = config.findNode(key);
    if (node == nullptr || std::string(node->getValue()).empty())
      options.insert(options.end(), {"-o", std::string(key) + ":"});
  }
  return options;
}

void serveManager(RTC::Manager& manager, std::thread&) { manager.runManager(true); }

void endManager(RTC::Manager& manager) {
  std::exception_ptr failure;
  RTC::NamingManager* naming = manager.getNaming();
  if (naming != nullptr) {
    try {
      naming->unbindAll();
    } catch (...) {
      failure = std::current_exception();
      // As 1.1's shutdown() does, the first failed unbind ends the unbinding:
      // shutdown() is left no naming service to unbind on again. The naming
      // services' entries are owned by the manager, which ends with the process.
      std::vector<RTC::NamingService*> dropped;
      dropped.swap(naming->getNameServices());
    }
  }
  RTC::Manager::terminate();
  manager.join();
  if (failure) std::rethrow_exception(failure);
}

bool managerOutlivesItsEnd() { return false; }

}  // namespace quillon

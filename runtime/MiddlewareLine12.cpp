// OpenRTM-aist 1.2: the context is as on 2.0 (runtime/PassContextLine); the
// manager ends with shutdown().
#include "runtime/MiddlewareLine.h"

#include <rtm/RTC.h>
#include <rtm/Manager.h>

#include <string>
#include <thread>
#include <vector>

#include "runtime/ManagerGuard.h"
#include "runtime/PassContextLine.h"

namespace quillon {

const char* middlewareLine() { return "1.2"; }

std::vector<std::string> lineManagerOptions(const std::vector<std::string>& args) {
  readGivenConfiguration(args);
  return {};
}

void serveManager(RTC::Manager& manager, std::thread& server) {
  // A reference of the thread's own: it may reach run() only after
  // shutdown() has released the manager's.
  CORBA::ORB_var orb = CORBA::ORB::_duplicate(manager.getORB());
  server = std::thread([orb, &manager] { serveThenJoin(orb.in(), manager); });
}

void endManager(RTC::Manager& manager) { manager.shutdown(); }

bool managerOutlivesItsEnd() { return true; }

}  // namespace quillon

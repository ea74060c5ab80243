#pragma once
// Starts and stops a process's component manager so that neither ends the
// process. 1.1.2's runManager(true) runs ORB::run() in a thread that catches
// nothing, so a shutdown() that comes before that thread reaches run() makes
// run() throw there; and a manager that has shut itself down (its last
// component went, or none was left for a while) crashes in a second
// shutdown(). The guard runs the ORB on a thread of its own that survives
// the first, and keeps the manager from shutting itself down, so that its
// own shutdown is the only one. 1.1.2's shutdown() also lets the first
// failed unbind of a component's name escape (the name removed by someone
// else, a naming service that does not answer) and skips the rest of the
// shutdown, the ORB's included: the guard then ends the ORB itself.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/Manager.h>

#include <string>
#include <thread>
#include <vector>

namespace quillon {

// The manager options that leave shutting it down to its program:
// "-o manager.shutdown_on_nortcs:NO -o manager.shutdown_auto:NO" (they take
// precedence over any rtc.conf).
std::vector<std::string> ownShutdownOptions();

// Runs orb until it is shut down, then joins manager, as runManager(false)
// does: shutdown() waits in join() for this second joiner. A run() refused
// because the shutdown came first still joins.
void serveThenJoin(CORBA::ORB_ptr orb, RTC::Manager& manager);

// Of the names the manager had bound (in the order it unbinds them), the one
// whose unbind raised NotFound with restOfName left ("a/b.c" form): the
// first that ends in it; the first name when none does.
std::string unboundName(const std::vector<std::string>& names, const std::string& restOfName);

// The line for a shutdown that stopped at an unbind, e.g. "the manager's
// shutdown could not unbind pc.host_cxt/DEDIRED0.rtc on corba.nameservers
// (127.0.0.1:2809): CosNaming::NamingContext::NotFound (someone else
// removed it); its ORB was shut down without it."
std::string unbindFailureLine(const std::string& name, const std::string& nameServers,
                              const std::string& why);

class ManagerGuard {
 public:
  ManagerGuard() = default;
  ManagerGuard(const ManagerGuard&) = delete;
  ManagerGuard& operator=(const ManagerGuard&) = delete;
  // Shuts the manager down if this guard serves it.
  ~ManagerGuard();

  // RTC::Manager::init with args (args[0] the program's name) followed by
  // ownShutdownOptions() and lineManagerOptions().
  static RTC::Manager* init(std::vector<std::string> args);

  // Serves the manager's ORB on the guard's thread (serveThenJoin); once,
  // after activateManager().
  void serve(RTC::Manager& manager);
  // Shuts the served manager down and returns when the guard's thread has
  // finished; later calls do nothing. When the manager's shutdown() threw,
  // the guard deactivates the POA manager, destroys the POA, shuts the ORB
  // down and returns unbindFailureLine() (empty after a clean shutdown).
  std::string shutdown();

 private:
  RTC::Manager* manager_ = nullptr;
  std::thread thread_;
};

}  // namespace quillon

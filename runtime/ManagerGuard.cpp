#include "runtime/ManagerGuard.h"

#include "runtime/MiddlewareLine.h"

namespace quillon {

std::vector<std::string> ownShutdownOptions() {
  return {"-o", "manager.shutdown_on_nortcs:NO", "-o", "manager.shutdown_auto:NO"};
}

void serveThenJoin(CORBA::ORB_ptr orb, RTC::Manager& manager) {
  try {
    orb->run();
  } catch (...) {
    // BAD_INV_ORDER: the ORB was shut down before run(); shutdown() still
    // waits for the join below.
  }
  manager.join();
}

ManagerGuard::~ManagerGuard() {
  try {
    shutdown();
  } catch (...) {
    // Nothing can be done about a failed shutdown at this point.
  }
}

RTC::Manager* ManagerGuard::init(std::vector<std::string> args) {
  const std::vector<std::string> options = ownShutdownOptions();
  args.insert(args.end(), options.begin(), options.end());
  const std::vector<std::string> lineOptions = lineManagerOptions();
  args.insert(args.end(), lineOptions.begin(), lineOptions.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  return RTC::Manager::init(static_cast<int>(args.size()), argv.data());
}

void ManagerGuard::serve(RTC::Manager& manager) {
  manager_ = &manager;
  serveManager(manager, thread_);
}

void ManagerGuard::shutdown() {
  if (manager_ == nullptr) return;
  RTC::Manager* manager = manager_;
  manager_ = nullptr;
  endManager(*manager, thread_);
}

}  // namespace quillon

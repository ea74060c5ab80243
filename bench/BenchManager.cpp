/*
 * Runs a component manager configured from a file in a temporary folder; the environment variable
 * must be set before init reads it.
 */
#include "bench/BenchManager.h"

#include <cstdlib>

namespace qbench {

BenchManager::BenchManager(const char* programName) {
  const std::string conf = qtest::writeRtcConf(dir_, "");
  setenv("RTC_MANAGER_CONFIG", conf.c_str(), 1);
  manager_ = quillon::ManagerGuard::init({programName});
  manager_->activateManager();
  guard_.serve(*manager_);
}

BenchManager::~BenchManager() { guard_.shutdown(); }

}  // namespace qbench

#pragma once
// The component manager of a benchmark process.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>

#include <rtm/Manager.h>

#include "runtime/ManagerGuard.h"
#include "tests/support/TestSupport.h"

namespace qbench {

// The component manager of a benchmark process: ORB on 127.0.0.1, naming off,
// kept alive without components.
class BenchManager {
 public:
  explicit BenchManager(const char* programName);
  ~BenchManager();
  RTC::Manager& manager() { return *manager_; }
  CORBA::ORB_ptr orb() { return manager_->getORB(); }

 private:
  qtest::TempDir dir_;
  RTC::Manager* manager_ = nullptr;
  quillon::ManagerGuard guard_;
};

}  // namespace qbench

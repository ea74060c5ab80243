// One manager per test process, bound to 127.0.0.1, naming disabled.
#include "PortsTestComponent.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

class ManagerEnvironment : public ::testing::Environment {
 public:
  void SetUp() override
  {
    dir_.reset(new qtest::TempDir());
    // Both processes take 1280x720 images, over omniORB's default limit.
    std::string conf = qtest::writeRtcConf(*dir_, "", "corba.args: -ORBgiopMaxMsgSize 67108864\n");
    setenv("RTC_MANAGER_CONFIG", conf.c_str(), 1);
    qtest::startManager(guard_);
  }
  // The ORB thread must be stopped before static destruction.
  void TearDown() override { guard_.shutdown(); }

 private:
  std::unique_ptr<qtest::TempDir> dir_;
  quillon::ManagerGuard guard_;
};

}  // namespace

int main(int argc, char** argv)
{
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ManagerEnvironment());
  return RUN_ALL_TESTS();
}

#pragma once
// ArmController: reads a robot's joint positions and sends it targets that
// follow a slow sine per joint, in the robot's time: the time stamp of the
// positions it read, which a simulated robot stamps with simulated time.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/DataFlowComponentBase.h>
#include <rtm/InPort.h>
#include <rtm/Manager.h>
#include <rtm/OutPort.h>

class ArmController : public RTC::DataFlowComponentBase {
 public:
  explicit ArmController(RTC::Manager* manager);

  RTC::ReturnCode_t onInitialize() override;
  RTC::ReturnCode_t onActivated(RTC::UniqueId ec_id) override;
  RTC::ReturnCode_t onDeactivated(RTC::UniqueId ec_id) override;
  RTC::ReturnCode_t onExecute(RTC::UniqueId ec_id) override;
  RTC::ReturnCode_t onFinalize() override;

 private:
  void printLine(double time);

  double amplitude_ = 0.5;
  double period_ = 4.0;
  int printEvery_ = 10;

  RTC::TimedDoubleSeq currentPosition_;
  RTC::InPort<RTC::TimedDoubleSeq> currentPositionIn_;
  RTC::TimedDoubleSeq targetPosition_;
  RTC::OutPort<RTC::TimedDoubleSeq> targetPositionOut_;

  long executions_ = 0;
  double rate_ = 0.0;
  bool havePositions_ = false;
};

// Registers the factory of "ArmController" in the manager.
void ArmControllerInit(RTC::Manager* manager);

// True once an ArmController of this process has been finalised: it exited
// (quillon kill makes it, as the manager's shutdown does), and the manager
// deletes it soon after.
bool armControllerFinalized();

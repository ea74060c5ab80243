#include "examples/arm_controller/ArmController.h"

#include <atomic>
#include <cstdio>

#include "examples/arm_controller/ControllerLogic.h"

namespace {

const char* armcontroller_profile[] = {
    "implementation_id", "ArmController",
    "type_name", "ArmController",
    "description", "Drives a robot's joints along slow sines",
    "version", "1.0.0",
    "vendor", "quillon.dev",
    "category", "Example",
    "activity_type", "PERIODIC",
    "kind", "DataFlowComponent",
    "max_instance", "1",
    "language", "C++",
    "lang_type", "compile",
    "conf.default.amplitude", "0.5",
    "conf.default.period", "4.0",
    "conf.default.printEvery", "10",
    ""};

// A line holds at most this many joints' values; more are left out of it.
const CORBA::ULong kPrintedJoints = 8;

std::atomic<bool> finalized(false);

}  // namespace

ArmController::ArmController(RTC::Manager* manager)
    : RTC::DataFlowComponentBase(manager),
      currentPositionIn_("currentPosition", currentPosition_),
      targetPositionOut_("targetPosition", targetPosition_) {}

RTC::ReturnCode_t ArmController::onInitialize() {
  addInPort("currentPosition", currentPositionIn_);
  addOutPort("targetPosition", targetPositionOut_);
  bindParameter("amplitude", amplitude_, "0.5");
  bindParameter("period", period_, "4.0");
  bindParameter("printEvery", printEvery_, "10");
  return RTC::RTC_OK;
}

RTC::ReturnCode_t ArmController::onActivated(RTC::UniqueId ec_id) {
  // The count restarts with every activation; the rate, printed, is that of
  // the context that activates us, which for a synchronised controller is
  // the simulation's context.
  executions_ = 0;
  havePositions_ = false;
  try {
    rate_ = getExecutionRate(ec_id);
  } catch (CORBA::Exception& e) {
    // Without its rate the context is not one to run in.
    std::printf("%s: cannot read the rate of its context: %s\n", getInstanceName(), e._name());
    std::fflush(stdout);
    return RTC::RTC_ERROR;
  }
  std::printf("%s: activated at %g Hz\n", getInstanceName(), rate_);
  std::fflush(stdout);
  return RTC::RTC_OK;
}

RTC::ReturnCode_t ArmController::onDeactivated(RTC::UniqueId) {
  std::printf("%s: deactivated after %ld executions\n", getInstanceName(), executions_);
  std::fflush(stdout);
  return RTC::RTC_OK;
}

RTC::ReturnCode_t ArmController::onExecute(RTC::UniqueId) {
  while (currentPositionIn_.isNew()) {
    currentPositionIn_.read();
    havePositions_ = true;
  }
  ++executions_;
  // The robot's time, not executions over the rate: a run's first tick only
  // activates, and a rate that is no whole number of simulation steps is
  // kept only on average, so counted executions drift from simulated time.
  const double time =
      havePositions_ ? quillon::stampSeconds(currentPosition_.tm.sec, currentPosition_.tm.nsec) : 0.0;
  // Targets go out only for joints the robot reported: their number is the
  // robot's, known once its first positions came. They carry the time they
  // were computed for, the one read: both sides then stamp one clock.
  if (havePositions_) {
    const CORBA::ULong joints = currentPosition_.data.length();
    if (targetPosition_.data.length() != joints) targetPosition_.data.length(joints);
    for (CORBA::ULong i = 0; i < joints; ++i)
      targetPosition_.data[i] = quillon::sineTarget(amplitude_, period_, time, i, joints);
    targetPosition_.tm = currentPosition_.tm;
    targetPositionOut_.write();
  }
  if (printEvery_ > 0 && executions_ % printEvery_ == 0) printLine(time);
  return RTC::RTC_OK;
}

RTC::ReturnCode_t ArmController::onFinalize() {
  finalized = true;
  return RTC::RTC_OK;
}

void ArmController::printLine(double time) {
  char line[512];
  int used = std::snprintf(line, sizeof(line), "%s: execution %ld t=%.3f position [", getInstanceName(),
                           executions_, time);
  auto values = [&](const RTC::TimedDoubleSeq& seq) {
    const CORBA::ULong n = seq.data.length() < kPrintedJoints ? seq.data.length() : kPrintedJoints;
    for (CORBA::ULong i = 0; i < n; ++i)
      used += std::snprintf(line + used, sizeof(line) - used, i == 0 ? "%.3f" : " %.3f", seq.data[i]);
  };
  values(currentPosition_);
  used += std::snprintf(line + used, sizeof(line) - used, "] target [");
  if (havePositions_) values(targetPosition_);
  std::snprintf(line + used, sizeof(line) - used, "]\n");
  std::fputs(line, stdout);
  std::fflush(stdout);
}

void ArmControllerInit(RTC::Manager* manager) {
  coil::Properties profile(armcontroller_profile);
  manager->registerFactory(profile, RTC::Create<ArmController>, RTC::Delete<ArmController>);
}

bool armControllerFinalized() { return finalized.load(); }

#pragma once
// Drives the joints of one robot model from three input ports and publishes
// their positions, estimated velocities and forces on three output ports.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>
#include <rtm/Manager.h>
#include <rtm/DataFlowComponentBase.h>
#include <rtm/DataInPort.h>
#include <rtm/DataOutPort.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "base/Export.h"
#include "components/LostReaderOutPort.h"

class RobotRTC : public RTC::DataFlowComponentBase {
 public:
  explicit RobotRTC(RTC::Manager* manager);
  ~RobotRTC() override;

  RTC::ReturnCode_t onInitialize() override;
  RTC::ReturnCode_t onActivated(RTC::UniqueId ec_id) override;
  RTC::ReturnCode_t onDeactivated(RTC::UniqueId ec_id) override;
  RTC::ReturnCode_t onExecute(RTC::UniqueId ec_id) override;

 private:
  typedef int (*JointSetter)(int handle, float value);

  // Sends element i of the sequence read to controlledHandles[i]; false (with
  // the mismatch lines printed) when its length is not the number of driven joints.
  bool sendTargets(const RTC::TimedDoubleSeq& targets, JointSetter setter);
  // Resolves the items of a joint list into handles; false (with its line)
  // at the first name the model does not have.
  bool resolveJoints(const std::string& list, std::vector<int>& handles);

  std::string objectName;
  std::string controlledJointNames;
  std::string observedJointNames;
  // How many leading elements of currentPosition hold a position read from
  // the host; the others (added by a lengthening activation) have no previous
  // position, so their first velocity is 0.
  std::size_t knownPositions;
  RTC::TimedDoubleSeq targetForce;
  RTC::InPort<RTC::TimedDoubleSeq> targetForceIn;
  RTC::TimedDoubleSeq targetVelocity;
  RTC::InPort<RTC::TimedDoubleSeq> targetVelocityIn;
  RTC::TimedDoubleSeq targetPosition;
  RTC::InPort<RTC::TimedDoubleSeq> targetPositionIn;
  RTC::TimedDoubleSeq currentForce;
  quillon::LostReaderOutPort<RTC::TimedDoubleSeq> currentForceOut;
  RTC::TimedDoubleSeq currentVelocity;
  quillon::LostReaderOutPort<RTC::TimedDoubleSeq> currentVelocityOut;
  RTC::TimedDoubleSeq currentPosition;
  quillon::LostReaderOutPort<RTC::TimedDoubleSeq> currentPositionOut;
  std::map<std::string, int> jointHandleByName;
  std::vector<int> controlledHandles;
  std::vector<int> observedHandles;
};

QUILLON_EXPORT void RobotRTCInit(RTC::Manager* manager);

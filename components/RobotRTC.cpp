/*
 * Passes joint targets from the input ports to the simulator and reports the state of the observed
 * joints. Initialisation builds a table from joint names to handles; activation looks up the two
 * configured lists in it and sizes the outgoing sequences to the observed one. The order of names
 * in a list is the order of elements in the matching port data. Each execution hands on new
 * targets first, then reads the observed joints and estimates velocities from the positions kept
 * since the execution before, so currentPosition is both output and memory.
 */
#include "components/RobotRTC.h"

#include "base/HostApi.h"
#include "base/Output.h"
#include "components/CallbackGuard.h"
#include "components/ComponentFrame.h"
#include "components/ComponentProfile.h"
#include "components/JointList.h"

namespace {

const char* robotrtc_profile[] = {
    QUILLON_COMMON_PROFILE_ROWS("RobotRTC"),
    "conf.default.activeJointNames", "[]",
    "conf.__widget__.objectName", "text",
    "conf.__widget__.activeJointNames", "text",
    "",
};

}  // namespace

RobotRTC::RobotRTC(RTC::Manager* manager)
    : RTC::DataFlowComponentBase(manager),
      knownPositions(0),
      targetForceIn("targetForce", targetForce),
      targetVelocityIn("targetVelocity", targetVelocity),
      targetPositionIn("targetPosition", targetPosition),
      currentForceOut("currentForce", currentForce),
      currentVelocityOut("currentVelocity", currentVelocity),
      currentPositionOut("currentPosition", currentPosition) {}

RobotRTC::~RobotRTC() {}

RTC::ReturnCode_t RobotRTC::onInitialize() {
  return quillon::alwaysOkCallback([&] {
    addInPort("targetForce", targetForceIn);
    addInPort("targetVelocity", targetVelocityIn);
    addInPort("targetPosition", targetPositionIn);
    addOutPort("currentForce", currentForceOut);
    addOutPort("currentVelocity", currentVelocityOut);
    addOutPort("currentPosition", currentPositionOut);
    bindParameter("objectName", objectName, "none");
    bindParameter("controlledJointNames", controlledJointNames, "[]");
    bindParameter("observedJointNames", observedJointNames, "[]");
    const coil::Properties& properties = getProperties();
    quillon::printLine(" - Initializing RobotRTC(", properties.getProperty("conf.default.objectName"), ")");
    const std::string allNames = properties.getProperty("conf.__innerparam.allNames");
    quillon::printLine(" -- All Joint Names = ", allNames);
    const std::string allHandles = properties.getProperty("conf.__innerparam.allHandles");
    quillon::printLine(" -- All Joint Handles =", allHandles);
    // Built once here; each activation resolves its names against this table without asking the
    // host again.
    jointHandleByName = quillon::jointTableFromLists(allNames, allHandles);
    quillon::printLine(" -- Initialization Ended.");
    return RTC::RTC_OK;
  });
}

bool RobotRTC::resolveJoints(const std::string& list, std::vector<int>& handles) {
  const std::vector<std::string> names = quillon::splitJointList(list);
  for (const std::string& name : names) {
    const std::map<std::string, int>::const_iterator found = jointHandleByName.find(name);
    if (found == jointHandleByName.end()) {
      quillon::printLine(" -- ERROR: Can not find active joint name ", name);
      return false;
    }
    // Appends in list order, so the caller has to empty handles first, and a name listed twice
    // gives its handle twice. After a failure the handles found before the unknown name remain.
    handles.push_back(found->second);
  }
  return true;
}

RTC::ReturnCode_t RobotRTC::onActivated(RTC::UniqueId) {
  return quillon::guardedCallback([&] {
    quillon::printLine(" - Activating RobotRTC(", objectName, ")");
    controlledHandles.clear();
    observedHandles.clear();
    // Brings the bound variables up to date with the "default" configuration set before the two
    // lists are resolved.
    updateParameters("default");
    quillon::printLine(" -- config: controlledJointNames=", controlledJointNames);
    if (!resolveJoints(controlledJointNames, controlledHandles)) return RTC::RTC_ERROR;
    quillon::printLine(" -- config: observedJointNames=", observedJointNames);
    if (!resolveJoints(observedJointNames, observedHandles)) return RTC::RTC_ERROR;

    // Taken before the resize below, which would otherwise hide how many elements are old.
    const CORBA::ULong previousLength = currentPosition.data.length();
    const CORBA::ULong length = static_cast<CORBA::ULong>(observedHandles.size());
    currentPosition.data.length(length);
    currentVelocity.data.length(length);
    currentForce.data.length(length);
    // Elements past the old length are newly added and those past the new length are gone, so
    // neither may count as known. With 4 known, going down to 2 joints leaves 2; going up to 5
    // later keeps 2, and elements 2 to 4 start with velocity 0.
    if (knownPositions > previousLength) knownPositions = previousLength;
    if (knownPositions > length) knownPositions = length;
    quillon::printLine(" -- Succeeded.");
    return RTC::RTC_OK;
  });
}

RTC::ReturnCode_t RobotRTC::onDeactivated(RTC::UniqueId) {
  return quillon::alwaysOkCallback([&] {
    quillon::printLine(" - Deactivated RobotRTC(", objectName, ")");
    return RTC::RTC_OK;
  });
}

bool RobotRTC::sendTargets(const RTC::TimedDoubleSeq& targets, JointSetter setter) {
  const std::size_t count = controlledHandles.size();
  const CORBA::ULong received = targets.data.length();
  // Checked before the first setter call, so a sequence of the wrong length moves no joint at all
  // instead of some of them.
  if (received != count) {
    quillon::printLine(" - onExecute(", objectName, "): Invalid Data number. This RTC reuqires ", count, " data size.");
    quillon::printLine(" -- But ", received, " data is sent.");
    return false;
  }
  for (std::size_t i = 0; i < count; ++i)
    setter(controlledHandles[i], static_cast<float>(targets.data[static_cast<CORBA::ULong>(i)]));
  return true;
}

RTC::ReturnCode_t RobotRTC::onExecute(RTC::UniqueId) {
  return quillon::guardedCallback([&] {
    // Ports are served in the order position, velocity, force. A length mismatch ends the
    // execution at once: the later ports are not read and no state is published.
    if (targetPositionIn.isNew()) {
      targetPositionIn.read();
      if (!sendTargets(targetPosition, simSetJointTargetPosition)) return RTC::RTC_ERROR;
    }
    if (targetVelocityIn.isNew()) {
      targetVelocityIn.read();
      if (!sendTargets(targetVelocity, simSetJointTargetVelocity)) return RTC::RTC_ERROR;
    }
    if (targetForceIn.isNew()) {
      targetForceIn.read();
      if (!sendTargets(targetForce, simSetJointForce)) return RTC::RTC_ERROR;
    }

    // Step and time stamp are fetched once, so all joints of this execution share them.
    const double step = static_cast<double>(simGetSimulationTimeStep());
    const RTC::Time stamp = simulationTimeStamp();

    for (std::size_t i = 0; i < observedHandles.size(); ++i) {
      const int handle = observedHandles[i];
      const CORBA::ULong element = static_cast<CORBA::ULong>(i);
      float position;
      // A negative result means the read failed and position may not be used. Returning here skips
      // all three writes, so no partly updated state goes out.
      if (simGetJointPosition(handle, &position) < 0) {
        quillon::printLine(" - onExecute(", objectName, "): GetJointPosition (handle=", handle, ") failed.");
        return RTC::RTC_ERROR;
      }
      const double p = static_cast<double>(position);
      // Has to be read before the next line overwrites it, as the velocity is the difference of
      // the two.
      const double previous = currentPosition.data[element];
      currentPosition.data[element] = p;
      // A move from 1.00 to 1.10 in a step of 0.05 gives 2.0. An element without an earlier
      // reading gets 0 instead of a jump from a meaningless value.
      currentVelocity.data[element] = i < knownPositions ? (p - previous) / step : 0.0;
      // Follows the velocity, so an element's first reading still counts as unknown there.
      // Starting from 0 known, one pass over three joints gives three zero velocities and raises
      // the count to 3.
      if (i == knownPositions) ++knownPositions;
      float force;
      if (simJointGetForce(handle, &force) < 0) {
        quillon::printLine(" - onExecute(", objectName, "): GetJointForce (handle=", handle, ") failed.");
        return RTC::RTC_ERROR;
      }
      currentForce.data[element] = static_cast<double>(force);
    }

    // One stamp on all three messages lets a receiver match position, velocity and force of the
    // same execution.
    currentPosition.tm = stamp;
    currentVelocity.tm = stamp;
    currentForce.tm = stamp;
    currentPositionOut.write();
    currentVelocityOut.write();
    currentForceOut.write();
    return RTC::RTC_OK;
  });
}

void RobotRTCInit(RTC::Manager* manager) { quillon::registerComponentType<RobotRTC>(manager, robotrtc_profile); }

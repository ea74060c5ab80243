/*
 * Reads one object's position and orientation from the host at each execution and publishes them
 * as a single time-stamped pose. onInitialize obtains the handle that onExecute uses, and
 * activation only prints a line. The pose is filled only after both host reads have succeeded, so
 * a sample never mixes new values with old ones.
 */
#include "components/ObjectRTC.h"

#include "base/HostApi.h"
#include "base/Output.h"
#include "components/CallbackGuard.h"
#include "components/ComponentFrame.h"
#include "components/ComponentProfile.h"

namespace {

const char* objectrtc_profile[] = {
    QUILLON_COMMON_PROFILE_ROWS("ObjectRTC"),
    "conf.__widget__.objectName", "text",
    "",
};

}  // namespace

// The port keeps a reference to pose, which is why onExecute fills that member rather than a local
// sample.
ObjectRTC::ObjectRTC(RTC::Manager* manager)
    : RTC::DataFlowComponentBase(manager), poseOut("pose", pose), objectHandle(-1) {}

ObjectRTC::~ObjectRTC() {}

RTC::ReturnCode_t ObjectRTC::onInitialize() {
  return quillon::alwaysOkCallback([&] {
    addOutPort("pose", poseOut);
    bindParameter("objectName", objectName, "none");
    quillon::printLine(" - Initializing ObjectRTC: ", getProperties().getProperty("conf.default.objectName"));
    objectHandle = quillon::readInnerHandle(getProperties(), "conf.__innerparam.objectHandle");
    return RTC::RTC_OK;
  });
}

RTC::ReturnCode_t ObjectRTC::onFinalize() { return RTC::RTC_OK; }

RTC::ReturnCode_t ObjectRTC::onActivated(RTC::UniqueId) {
  return quillon::guardedCallback([&] {
    quillon::printLine(" - Activating ObjectRTC: ", objectName);
    return RTC::RTC_OK;
  });
}

RTC::ReturnCode_t ObjectRTC::onDeactivated(RTC::UniqueId) { return RTC::RTC_OK; }

RTC::ReturnCode_t ObjectRTC::onExecute(RTC::UniqueId) {
  return quillon::alwaysOkCallback([&] {
    if (objectHandle < 0) return RTC::RTC_OK;
    float position[3];
    float angles[3];
    // A vanished object or a failing call gives no values: no sample then.
    if (simGetObjectPosition(objectHandle, -1, position) < 0) return RTC::RTC_OK;
    // The -1 asks for values relative to the world frame, as in the position call; both calls must
    // use the same frame for the pose to be consistent.
    if (simGetObjectOrientation(objectHandle, -1, angles) < 0) return RTC::RTC_OK;
    pose.tm = simulationTimeStamp();
    pose.data.position.x = position[0];
    pose.data.position.y = position[1];
    pose.data.position.z = position[2];
    // The host's three angles are copied in their order, with no conversion in between.
    pose.data.orientation.r = angles[0];
    pose.data.orientation.p = angles[1];
    pose.data.orientation.y = angles[2];
    poseOut.write();
    return RTC::RTC_OK;
  });
}

void ObjectRTCInit(RTC::Manager* manager) { quillon::registerComponentType<ObjectRTC>(manager, objectrtc_profile); }

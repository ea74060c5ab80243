/*
 * Turns tube messages into range scans, with the work split by how often it is needed.
 * Initialisation zeroes the sample, binds the parameters and fetches the tube handle; activation
 * parses the mounting pose, copies the range limits and reopens the angle limits; each execution
 * then reads at most one message and publishes it. The sample keeps its state between executions,
 * so the angles found by one scan go into the next. Finalisation closes the tube.
 */
#include "components/RangeRTC.h"

#include "base/HostApi.h"
#include "base/Output.h"
#include "components/CallbackGuard.h"
#include "components/ComponentFrame.h"
#include "components/ComponentProfile.h"
#include "components/HostBuffer.h"
#include "components/RangeGeometry.h"
#include "components/TubeOwner.h"

namespace {

// Alternating keys and values, ended by the empty string. The defaults of the four parameters are
// given again in onInitialize.
const char* rangertc_profile[] = {
    QUILLON_COMMON_PROFILE_ROWS("RangeRTC"),
    "conf.default.geometry_offset", "0,0,0,0,0,0",
    "conf.default.maxRange", "30.0",
    "conf.default.minRange", "0.3",
    "conf.__widget__.objectName", "text",
    "",
};

}  // namespace

// The handle starts at -1, which onExecute takes as having no tube, until onInitialize reads the
// real one.
RangeRTC::RangeRTC(RTC::Manager* manager)
    : RTC::DataFlowComponentBase(manager),
      objectName(),
      geometry_offset(),
      maxRange(0.0),
      minRange(0.0),
      range(),
      rangeOut("range", range),
      tubeHandle(-1) {}

RangeRTC::~RangeRTC() {}

RTC::ReturnCode_t RangeRTC::onInitialize() {
  return quillon::alwaysOkCallback([&] {
    // What the component never sets is published as zero.
    range.tm.sec = 0;
    range.tm.nsec = 0;
    RTC::Geometry3D& mount = range.geometry.geometry;
    mount.pose.position.x = mount.pose.position.y = mount.pose.position.z = 0.0;
    mount.pose.orientation.r = mount.pose.orientation.p = mount.pose.orientation.y = 0.0;
    mount.size.l = mount.size.w = mount.size.h = 0.0;
    RTC::RangerConfig& config = range.config;
    config.minAngle = config.maxAngle = config.angularRes = 0.0;
    // rangeRes and frequency are not written again, so published scans carry these zeros.
    config.minRange = config.maxRange = config.rangeRes = config.frequency = 0.0;

    addOutPort("range", rangeOut);
    bindParameter("objectName", objectName, "none");
    bindParameter("geometry_offset", geometry_offset, "0,0,0,0,0,0");
    bindParameter("maxRange", maxRange, "30.0");
    bindParameter("minRange", minRange, "0.3");
    quillon::printLine(" - Initializing RangeRTC: ", getProperties().getProperty("conf.default.objectName"));
    tubeHandle = quillon::readInnerHandle(getProperties(), "conf.__innerparam.tubeHandle");
    quillon::printLine(" -- TubeHandle = ", tubeHandle);
    return RTC::RTC_OK;
  });
}

RTC::ReturnCode_t RangeRTC::onFinalize() {
  return quillon::alwaysOkCallback([&] {
    quillon::closeTube(tubeHandle);
    return RTC::RTC_OK;
  });
}

RTC::ReturnCode_t RangeRTC::onActivated(RTC::UniqueId) {
  return quillon::guardedCallback([&] {
    quillon::printLine(" - Activating RangeRTC: ", objectName);
    quillon::printLine(" -- geometry_offset:", geometry_offset);
    float offset[6];
    // Fewer than six items would leave part of offset unset, so the count is tested before any
    // element is used: "1,2,3" gives 3 and activation is refused, while "0,0,0,0,0,0," still gives
    // 6.
    if (quillon::parseGeometryOffset(geometry_offset, offset) != 6) {
      quillon::printLine(" -- Invalid Value of the String Configuration: geometry_offset.");
      quillon::printLine(" -- geometry_offset must be \"x, y, z, r, p, y\"");
      quillon::printLine(" -- ex., geometry_offset=2.0, 0.0, 1.0, 0.0, 0.0, 3.14159");
      return RTC::RTC_ERROR;
    }
    RTC::Pose3D& pose = range.geometry.geometry.pose;
    pose.position.x = offset[0];
    pose.position.y = offset[1];
    pose.position.z = offset[2];
    pose.orientation.r = offset[3];
    pose.orientation.p = offset[4];
    pose.orientation.y = offset[5];
    // Copies taken at activation: onExecute caps distances with the copied maxRange, so a changed
    // parameter acts from the next activation. minRange is only published, as processScan does not
    // receive it.
    range.config.maxRange = maxRange;
    range.config.minRange = minRange;
    // Equal limits mark them as open: the first scan works them out.
    range.config.minAngle = 0.0;
    range.config.maxAngle = 0.0;
    return RTC::RTC_OK;
  });
}

RTC::ReturnCode_t RangeRTC::onDeactivated(RTC::UniqueId) { return RTC::RTC_OK; }

RTC::ReturnCode_t RangeRTC::onExecute(RTC::UniqueId) {
  return quillon::alwaysOkCallback([&] {
    if (tubeHandle < 0) return RTC::RTC_OK;
    int length = 0;
    // Released on every way out, after the scan has been written.
    const quillon::HostBuffer messageBuffer(simTubeRead(tubeHandle, &length));
    // Without a message nothing is written, so the previous scan is not sent twice.
    if (messageBuffer.get() == 0) return RTC::RTC_OK;
    // A length of 30 bytes gives 2 points of 12 bytes, the last 6 bytes being ignored.
    const int n = quillon::scanPointCount(length);
    range.tm = simulationTimeStamp();
    // Scans keep their size, so this resizes only when the scanner changes.
    if (range.ranges.length() != static_cast<CORBA::ULong>(n)) {
      range.ranges.length(static_cast<CORBA::ULong>(n));
    }
    // The current angles go in because processScan works them out only while the limits are equal.
    // With 5 points and a step of 0.01 they become -0.02 and 0.02, and later scans leave them
    // alone.
    quillon::ScanAngles angles = {range.config.minAngle, range.config.maxAngle, range.config.angularRes};
    quillon::processScan(messageBuffer.bytes(), n, range.config.maxRange,
                         n > 0 ? range.ranges.get_buffer() : 0, angles);
    range.config.minAngle = angles.minAngle;
    range.config.maxAngle = angles.maxAngle;
    range.config.angularRes = angles.angularRes;
    rangeOut.write();
    return RTC::RTC_OK;
  });
}

void RangeRTCInit(RTC::Manager* manager) { quillon::registerComponentType<RangeRTC>(manager, rangertc_profile); }

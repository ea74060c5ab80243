/*
 * Turns three-float messages from a sensor model's tube into time-stamped samples on an output
 * port, with the same code for both kinds. The Init functions register a factory per kind with the
 * manager. A component takes its tube handle from its properties in onInitialize; each onExecute
 * then reads one message, checks it, copies it into sample and writes the port. The tube stays
 * open across activation and deactivation and is closed in onFinalize.
 */
#include "components/InertialRTC.h"

#include "base/HostApi.h"
#include "base/Output.h"
#include "components/AccelerometerRTC.h"
#include "components/CallbackGuard.h"
#include "components/ComponentFrame.h"
#include "components/ComponentProfile.h"
#include "components/GyroRTC.h"
#include "components/HostBuffer.h"
#include "components/TubeMessage.h"
#include "components/TubeOwner.h"

namespace {

const char* accelerometerrtc_profile[] = {
    QUILLON_COMMON_PROFILE_ROWS("AccelerometerRTC"),
    "conf.__widget__.objectName", "text",
    "",
};

const char* gyrortc_profile[] = {
    QUILLON_COMMON_PROFILE_ROWS("GyroRTC"),
    "conf.__widget__.objectName", "text",
    "",
};

}  // namespace

// The port refers to sample, so filling sample and calling write() is enough to publish it. A
// tubeHandle of -1 means that there is no tube yet.
template <class Kind>
InertialRTC<Kind>::InertialRTC(RTC::Manager* manager)
    : RTC::DataFlowComponentBase(manager), sampleOut(Kind::portName(), sample), tubeHandle(-1) {}

template <class Kind>
InertialRTC<Kind>::~InertialRTC() {}

template <class Kind>
RTC::ReturnCode_t InertialRTC<Kind>::onInitialize() {
  return quillon::alwaysOkCallback([&] {
    this->addOutPort(Kind::portName(), sampleOut);
    this->bindParameter("objectName", objectName, "none");
    quillon::printLine(Kind::initializingText(), this->getProperties().getProperty("conf.default.objectName"));
    // A missing or non-numeric parameter gives -1, and onExecute then returns RTC_OK without
    // reading.
    tubeHandle = quillon::readInnerHandle(this->getProperties(), "conf.__innerparam.tubeHandle");
    quillon::printLine(" -- TubeHandle = ", tubeHandle);
    return RTC::RTC_OK;
  });
}

template <class Kind>
RTC::ReturnCode_t InertialRTC<Kind>::onFinalize() {
  return quillon::alwaysOkCallback([&] {
    quillon::closeTube(tubeHandle);
    return RTC::RTC_OK;
  });
}

template <class Kind>
RTC::ReturnCode_t InertialRTC<Kind>::onActivated(RTC::UniqueId) {
  return quillon::guardedCallback([&] {
    quillon::printLine(Kind::activatingText(), objectName);
    return RTC::RTC_OK;
  });
}

template <class Kind>
RTC::ReturnCode_t InertialRTC<Kind>::onDeactivated(RTC::UniqueId) {
  return RTC::RTC_OK;
}

template <class Kind>
RTC::ReturnCode_t InertialRTC<Kind>::onExecute(RTC::UniqueId) {
  return quillon::alwaysOkCallback([&] {
    if (tubeHandle < 0) return RTC::RTC_OK;
    int size = 0;
    // Released on every way out, after the sample has been written.
    const quillon::HostBuffer message(simTubeRead(tubeHandle, &size));
    // An execution without a message writes nothing, so the previous sample is not sent again.
    if (message.get() == 0) return RTC::RTC_OK;
    double values[3];
    // A message that does not hold three floats is reported and dropped before sample is touched.
    if (!quillon::readVector3Message(message.bytes(), size, values)) {
      quillon::printLine(Kind::sizeErrorText(), quillon::tubeFloatCount(size), "!=3)");
      return RTC::RTC_OK;
    }
    // The stamp is the simulation time at this read; the message supplies only the three values.
    sample.tm = simulationTimeStamp();
    Kind::store(sample, values);
    sampleOut.write();
    return RTC::RTC_OK;
  });
}

// The member functions are defined only in this file, so these lines generate the code that the
// header's extern declarations refer to.
template class InertialRTC<AccelerometerKind>;
template class InertialRTC<GyroKind>;

void AccelerometerRTCInit(RTC::Manager* manager) {
  quillon::registerComponentType<AccelerometerRTC>(manager, accelerometerrtc_profile);
}

void GyroRTCInit(RTC::Manager* manager) { quillon::registerComponentType<GyroRTC>(manager, gyrortc_profile); }

/*
 * Copies one vision sensor's picture from the host into a CORBA sample and writes it to a data
 * port, at most once per execution. Initialization reads the sensor handle, activation fixes the
 * picture's size and allocates its pixels, and each execution refills that same sample as long as
 * the sensor still has that size. A negative handle leaves the component active but silent.
 * Activation can report an error, while an execution that goes wrong still returns RTC_OK.
 */
#include "components/CameraRTC.h"

#include <cstring>

#include "base/HostApi.h"
#include "base/Output.h"
#include "components/CallbackGuard.h"
#include "components/ComponentFrame.h"
#include "components/ComponentProfile.h"
#include "components/HostBuffer.h"
#include "components/PixelConversion.h"
#include "components/SampleMessageSize.h"

namespace {

const char* camerartc_profile[] = {
    QUILLON_COMMON_PROFILE_ROWS("CameraRTC"),
    "conf.__widget__.objectName", "text",
    "",
};

const char* const resolutionChangedLine =
    " -- CameraRTC::Sensor resolution differs from the activation's, no image until the next activation.";

}  // namespace

// The handle starts negative, so if onInitialize throws before reading one, the later callbacks
// leave the sensor alone.
CameraRTC::CameraRTC(RTC::Manager* manager)
    : RTC::DataFlowComponentBase(manager),
      objectName(),
      resolutionChangeReported(false),
      image(),
      imageOut("image", image),
      objectHandle(-1) {}

CameraRTC::~CameraRTC() {}

RTC::ReturnCode_t CameraRTC::onInitialize() {
  return quillon::alwaysOkCallback([&] {
    addOutPort("image", imageOut);
    bindParameter("objectName", objectName, "none");
    quillon::printLine(" - Initializing Camera: ", getProperties().getProperty("conf.default.objectName"));
    objectHandle = quillon::readInnerHandle(getProperties(), "conf.__innerparam.objectHandle");
    return RTC::RTC_OK;
  });
}

RTC::ReturnCode_t CameraRTC::onFinalize() { return RTC::RTC_OK; }

RTC::ReturnCode_t CameraRTC::onActivated(RTC::UniqueId) {
  return quillon::guardedCallback([&] {
    quillon::printLine(" - Activating CameraRTC: ", objectName);
    resolutionChangeReported = false;
    if (objectHandle < 0) return RTC::RTC_OK;
    int resolution[2] = {0, 0};
    if (!quillon::readActivationResolution(objectHandle, "Camera", resolution)) return RTC::RTC_ERROR;
    // A side above 65535 is cut here: 70000 becomes 4464, which does not match the host's 70000 in
    // onExecute, so no image is sent.
    image.width = static_cast<CORBA::UShort>(resolution[0]);
    image.height = static_cast<CORBA::UShort>(resolution[1]);
    image.bpp = 24;
    image.format = CORBA::string_dup("bitmap");
    image.fDiv = 1.0;
    // 640 x 480 gives 921600 bytes. The product is computed in 32 bits and can wrap: 40000 x 40000
    // x 3 becomes 505032704, which onExecute detects by repeating the product in 64 bits.
    image.pixels.length(static_cast<CORBA::ULong>(image.width) * image.height * 3);
    quillon::reportOversizedSample("CameraRTC::Image", quillon::cameraImageMessageSize(
                                                           image.width, image.height, std::strlen(image.format)));
    return RTC::RTC_OK;
  });
}

RTC::ReturnCode_t CameraRTC::onDeactivated(RTC::UniqueId) { return RTC::RTC_OK; }

RTC::ReturnCode_t CameraRTC::onExecute(RTC::UniqueId) {
  return quillon::alwaysOkCallback([&] {
    if (objectHandle < 0) return RTC::RTC_OK;
    // The geometry was fixed at activation; an image of another size would
    // not fit, so it is not read at all. Nor is one whose byte count did not
    // fit the length of pixels.
    if (!quillon::resolutionUnchanged(objectHandle, image.width, image.height, resolutionChangeReported,
                                      resolutionChangedLine) ||
        image.pixels.length() != 3ull * image.width * image.height)
      return RTC::RTC_OK;
    quillon::HostBuffer rgb(simGetVisionSensorImage(objectHandle));
    if (rgb.get() == 0) {
      quillon::printLine(" -- ERROR, CameraRTC::No image received, but no error");
      return RTC::RTC_OK;
    }
    // Stamped only once an image has arrived; the early returns above leave the previous sample as
    // it was.
    image.tm = simulationTimeStamp();
    quillon::convertImage(rgb.floats(), image.width, image.height, image.pixels.get_buffer());
    rgb.release();
    imageOut.write();
    return RTC::RTC_OK;
  });
}

void CameraRTCInit(RTC::Manager* manager) { quillon::registerComponentType<CameraRTC>(manager, camerartc_profile); }

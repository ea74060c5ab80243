#include "components/CameraRTC.h"

#include <iostream>

#include "components/PixelConversion.h"
#include "plugin/HostApi.h"

namespace {

const char* camerartc_spec[] = {QUILLON_COMMON_PROFILE_ROWS("CameraRTC"), "conf.__widget__.objectName", "text", ""};

}  // namespace

CameraRTC::CameraRTC(RTC::Manager* manager)
    : RTC::DataFlowComponentBase(manager),
      objectName(),
      image(),
      imageOut("image", image),
      objectHandle(-1),
      resolutionChangeReported(false) {}

CameraRTC::~CameraRTC() {}

RTC::ReturnCode_t CameraRTC::onInitialize() {
  try {
    addOutPort("image", imageOut);
    bindParameter("objectName", objectName, "none");
    std::cout << " - Initializing Camera: " << getProperties().getProperty("conf.default.objectName") << std::endl;
    objectHandle = quillon::readInnerHandle(getProperties(), "conf.__innerparam.objectHandle");
  } catch (...) {
  }
  return RTC::RTC_OK;
}

RTC::ReturnCode_t CameraRTC::onFinalize() { return RTC::RTC_OK; }

RTC::ReturnCode_t CameraRTC::onActivated(RTC::UniqueId) {
  try {
    std::cout << " - Activating CameraRTC: " << objectName << std::endl;
    resolutionChangeReported = false;
    if (objectHandle < 0) {
      return RTC::RTC_OK;
    }
    int resolution[2] = {0, 0};
    if (simGetVisionSensorResolution(objectHandle, resolution) < 0) {
      std::cout << " -- Resolution Request Failed." << std::endl;
      return RTC::RTC_ERROR;
    }
    std::cout << " -- Camera Resolution Width = " << resolution[0] << std::endl;
    std::cout << " -- Camera Resolution Height= " << resolution[1] << std::endl;
    image.width = static_cast<CORBA::UShort>(resolution[0]);
    image.height = static_cast<CORBA::UShort>(resolution[1]);
    image.bpp = 24;
    image.format = CORBA::string_dup("bitmap");
    image.fDiv = 1.0;
    image.pixels.length(static_cast<CORBA::ULong>(image.width) * image.height * 3);
    return RTC::RTC_OK;
  } catch (...) {
    return RTC::RTC_ERROR;
  }
}

RTC::ReturnCode_t CameraRTC::onDeactivated(RTC::UniqueId) { return RTC::RTC_OK; }

RTC::ReturnCode_t CameraRTC::onExecute(RTC::UniqueId) {
  if (objectHandle < 0) {
    return RTC::RTC_OK;
  }
  try {
    // The geometry was fixed at activation; an image of another size would
    // not fit, so it is not read at all.
    int resolution[2] = {0, 0};
    if (simGetVisionSensorResolution(objectHandle, resolution) < 0 || resolution[0] != image.width ||
        resolution[1] != image.height) {
      if (!resolutionChangeReported) {
        resolutionChangeReported = true;
        std::cout << " -- CameraRTC::Sensor resolution differs from the activation's, no image until the next "
                     "activation."
                  << std::endl;
      }
      return RTC::RTC_OK;
    }
    float* rgb = simGetVisionSensorImage(objectHandle);
    if (rgb == 0) {
      std::cout << " -- ERROR, CameraRTC::No image received, but no error" << std::endl;
      return RTC::RTC_OK;
    }
    image.tm = simulationTimeStamp();
    quillon::convertImage(rgb, image.width, image.height, image.pixels.get_buffer());
    simReleaseBuffer(reinterpret_cast<char*>(rgb));
    imageOut.write();
  } catch (...) {
  }
  return RTC::RTC_OK;
}

void CameraRTCInit(RTC::Manager* manager) { quillon::registerComponentType<CameraRTC>(manager, camerartc_spec); }

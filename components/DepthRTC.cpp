#include "components/DepthRTC.h"

#include <iostream>

#include "components/PointCloudGeometry.h"
#include "plugin/HostApi.h"

namespace {

const char* depthrtc_spec[] = {QUILLON_COMMON_PROFILE_ROWS("DepthRTC"),
                               "conf.default.angularResolution",
                               "0.9948",
                               "conf.__widget__.objectName",
                               "text",
                               ""};

const char* const noImageLine = " -- ERROR, DepthRTC::No image received, but no error";

}  // namespace

DepthRTC::DepthRTC(RTC::Manager* manager)
    : RTC::DataFlowComponentBase(manager),
      objectName(),
      angularResolution(0.0),
      width(0),
      height(0),
      cloud(),
      cloudOut("pointCloud", cloud),
      objectHandle(-1),
      resolutionChangeReported(false) {}

DepthRTC::~DepthRTC() {}

RTC::ReturnCode_t DepthRTC::onInitialize() {
  try {
    addOutPort("pointCloud", cloudOut);
    bindParameter("objectName", objectName, "none");
    bindParameter("angularResolution", angularResolution, "0.9948");
    std::cout << " - Initializing Depth: " << getProperties().getProperty("conf.default.objectName") << std::endl;
    objectHandle = quillon::readInnerHandle(getProperties(), "conf.__innerparam.objectHandle");
  } catch (...) {
  }
  return RTC::RTC_OK;
}

RTC::ReturnCode_t DepthRTC::onFinalize() { return RTC::RTC_OK; }

RTC::ReturnCode_t DepthRTC::onActivated(RTC::UniqueId) {
  try {
    std::cout << " - Activating DepthRTC: " << objectName << std::endl;
    resolutionChangeReported = false;
    if (objectHandle < 0) {
      return RTC::RTC_OK;
    }
    int resolution[2] = {0, 0};
    if (simGetVisionSensorResolution(objectHandle, resolution) < 0) {
      std::cout << " -- Resolution Request Failed." << std::endl;
      return RTC::RTC_ERROR;
    }
    std::cout << " -- Depth Resolution Width = " << resolution[0] << std::endl;
    std::cout << " -- Depth Resolution Height= " << resolution[1] << std::endl;
    width = resolution[0];
    height = resolution[1];
    // A negative size from the host would make a nonsensical length; such a
    // sensor gets an empty cloud.
    const CORBA::ULong points =
        (width > 0 && height > 0) ? static_cast<CORBA::ULong>(width) * static_cast<CORBA::ULong>(height) : 0;
    cloud.points.length(points);
    return RTC::RTC_OK;
  } catch (...) {
    return RTC::RTC_ERROR;
  }
}

RTC::ReturnCode_t DepthRTC::onDeactivated(RTC::UniqueId) { return RTC::RTC_OK; }

RTC::ReturnCode_t DepthRTC::onExecute(RTC::UniqueId) {
  if (objectHandle < 0) {
    return RTC::RTC_OK;
  }
  try {
    float* auxValues = 0;
    int* auxValuesCount = 0;
    if (simCheckVisionSensor(objectHandle, -2, &auxValues, &auxValuesCount) >= 0) {
      simReleaseBuffer(reinterpret_cast<char*>(auxValues));
      simReleaseBuffer(reinterpret_cast<char*>(auxValuesCount));
    }
    // The geometry was fixed at activation; buffers of another size would not
    // fit, so they are not read at all.
    int resolution[2] = {0, 0};
    if (simGetVisionSensorResolution(objectHandle, resolution) < 0 || resolution[0] != width ||
        resolution[1] != height) {
      if (!resolutionChangeReported) {
        resolutionChangeReported = true;
        std::cout << " -- DepthRTC::Sensor resolution differs from the activation's, no point cloud until the next "
                     "activation."
                  << std::endl;
      }
      return RTC::RTC_OK;
    }
    float* depth = simGetVisionSensorDepthBuffer(objectHandle);
    if (depth == 0) {
      std::cout << noImageLine << std::endl;
      return RTC::RTC_OK;
    }
    float* rgb = simGetVisionSensorImage(objectHandle);
    if (rgb == 0) {
      std::cout << noImageLine << std::endl;
      simReleaseBuffer(reinterpret_cast<char*>(depth));
      return RTC::RTC_OK;
    }
    cloud.tm = simulationTimeStamp();
    quillon::fillPointCloud(depth, rgb, width, height, angularResolution, cloud.points);
    simReleaseBuffer(reinterpret_cast<char*>(depth));
    simReleaseBuffer(reinterpret_cast<char*>(rgb));
    cloudOut.write();
  } catch (...) {
  }
  return RTC::RTC_OK;
}

void DepthRTCInit(RTC::Manager* manager) { quillon::registerComponentType<DepthRTC>(manager, depthrtc_spec); }

/*
 * Turns a vision sensor's depth and colour buffers into one point cloud per execution.
 * onInitialize obtains the sensor handle, onActivated fixes the resolution and sizes both the
 * cloud and the ray table from it, and onExecute relies on those sizes when it refills the same
 * cloud in place and writes it to the port. An execution that finds another resolution, or lacks
 * either buffer, writes nothing; a new activation takes in the new size.
 */
#include "components/DepthRTC.h"

#include "base/HostApi.h"
#include "base/Output.h"
#include "components/CallbackGuard.h"
#include "components/ComponentFrame.h"
#include "components/ComponentProfile.h"
#include "components/HostBuffer.h"
#include "components/PointCloudGeometry.h"
#include "components/SampleMessageSize.h"

namespace {

// The angularResolution default appears again in onInitialize's bindParameter call, so the two
// texts have to change together.
const char* depthrtc_profile[] = {
    QUILLON_COMMON_PROFILE_ROWS("DepthRTC"),
    "conf.default.angularResolution", "0.9948",
    "conf.__widget__.objectName", "text",
    "",
};

const char* const noImageLine = " -- ERROR, DepthRTC::No image received, but no error";

const char* const resolutionChangedLine =
    " -- DepthRTC::Sensor resolution differs from the activation's, no point cloud until the next activation.";

}  // namespace

// cloudOut is bound to cloud by reference, so write() sends whatever cloud holds at that moment.
// The zero width and height stand until an activation has read the sensor.
DepthRTC::DepthRTC(RTC::Manager* manager)
    : RTC::DataFlowComponentBase(manager),
      objectName(),
      angularResolution(0.0),
      width(0),
      height(0),
      rays(),
      resolutionChangeReported(false),
      cloud(),
      cloudOut("pointCloud", cloud),
      objectHandle(-1) {}

DepthRTC::~DepthRTC() {}

RTC::ReturnCode_t DepthRTC::onInitialize() {
  return quillon::alwaysOkCallback([&] {
    addOutPort("pointCloud", cloudOut);
    bindParameter("objectName", objectName, "none");
    bindParameter("angularResolution", angularResolution, "0.9948");
    quillon::printLine(" - Initializing Depth: ", getProperties().getProperty("conf.default.objectName"));
    objectHandle = quillon::readInnerHandle(getProperties(), "conf.__innerparam.objectHandle");
    return RTC::RTC_OK;
  });
}

RTC::ReturnCode_t DepthRTC::onFinalize() { return RTC::RTC_OK; }

RTC::ReturnCode_t DepthRTC::onActivated(RTC::UniqueId) {
  return quillon::guardedCallback([&] {
    quillon::printLine(" - Activating DepthRTC: ", objectName);
    // Cleared for each activation, so that a later mismatch prints its line again.
    resolutionChangeReported = false;
    if (objectHandle < 0) return RTC::RTC_OK;
    int resolution[2] = {0, 0};
    if (!quillon::readActivationResolution(objectHandle, "Depth", resolution)) return RTC::RTC_ERROR;
    width = resolution[0];
    height = resolution[1];
    // A negative size from the host would make a nonsensical length; such a
    // sensor gets an empty cloud.
    const CORBA::ULong points =
        (width > 0 && height > 0) ? static_cast<CORBA::ULong>(width) * static_cast<CORBA::ULong>(height) : 0;
    // The product is taken in 32 bits, so 65536 x 65536 wraps to 0. onExecute compares this length
    // with the 64-bit product and then writes no sample.
    cloud.points.length(points);
    rays.reset(width, height, angularResolution);
    quillon::reportOversizedSample("DepthRTC::Point cloud", quillon::pointCloudMessageSize(points));
    return RTC::RTC_OK;
  });
}

RTC::ReturnCode_t DepthRTC::onDeactivated(RTC::UniqueId) { return RTC::RTC_OK; }

RTC::ReturnCode_t DepthRTC::onExecute(RTC::UniqueId) {
  return quillon::alwaysOkCallback([&] {
    if (objectHandle < 0) return RTC::RTC_OK;
    float* auxValues = 0;
    int* auxValuesCount = 0;
    // The detection result itself is not used; the two auxiliary buffers are handed back at once.
    if (simCheckVisionSensor(objectHandle, -2, &auxValues, &auxValuesCount) >= 0) {
      simReleaseBuffer(reinterpret_cast<char*>(auxValues));
      simReleaseBuffer(reinterpret_cast<char*>(auxValuesCount));
    }
    // The geometry was fixed at activation; buffers of another size would not
    // fit, so they are not read at all. Nor are those of a size whose point
    // count did not fit the length of the point sequence.
    if (!quillon::resolutionUnchanged(objectHandle, width, height, resolutionChangeReported, resolutionChangedLine) ||
        (width > 0 && height > 0 && cloud.points.length() != 1ull * width * height))
      return RTC::RTC_OK;
    quillon::HostBuffer depth(simGetVisionSensorDepthBuffer(objectHandle));
    if (depth.get() == 0) {
      quillon::printLine(noImageLine);
      return RTC::RTC_OK;
    }
    // If this read gives nothing, the return below still hands back the depth buffer through its
    // holder.
    quillon::HostBuffer rgb(simGetVisionSensorImage(objectHandle));
    if (rgb.get() == 0) {
      quillon::printLine(noImageLine);
      return RTC::RTC_OK;
    }
    cloud.tm = simulationTimeStamp();
    // The bound parameter may change while the component is active, so the step is passed on
    // before every fill.
    rays.setStep(angularResolution);
    quillon::fillPointCloud(depth.floats(), rgb.floats(), rays, cloud.points.get_buffer());
    // Both buffers are finished with once the cloud is filled, so neither is held during the
    // write.
    depth.release();
    rgb.release();
    cloudOut.write();
    return RTC::RTC_OK;
  });
}

void DepthRTCInit(RTC::Manager* manager) { quillon::registerComponentType<DepthRTC>(manager, depthrtc_profile); }

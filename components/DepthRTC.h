#pragma once
// The depth and colour images of one vision sensor as a coloured point cloud
// on the port "pointCloud", one point per pixel, once per execution.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>
#include <rtm/Manager.h>
#include <rtm/DataFlowComponentBase.h>
#include <rtm/OutPort.h>

#include <string>

#include "base/Export.h"
#include "components/LostReaderOutPort.h"
#include "components/PointCloudGeometry.h"

class DepthRTC : public RTC::DataFlowComponentBase {
 public:
  explicit DepthRTC(RTC::Manager* manager);
  ~DepthRTC() override;

  RTC::ReturnCode_t onInitialize() override;
  RTC::ReturnCode_t onFinalize() override;
  RTC::ReturnCode_t onActivated(RTC::UniqueId ec_id) override;
  RTC::ReturnCode_t onDeactivated(RTC::UniqueId ec_id) override;
  RTC::ReturnCode_t onExecute(RTC::UniqueId ec_id) override;

 private:
  std::string objectName;
  double angularResolution;
  int width;
  int height;
  // The ray angles' sines and cosines, sized at activation and worked out
  // again only when angularResolution changes.
  quillon::RayTable rays;
  // Set once the line about a changed sensor resolution has been printed in
  // this activation.
  bool resolutionChangeReported;
  RTC::PointCloud cloud;
  quillon::LostReaderOutPort<RTC::PointCloud> cloudOut;
  int objectHandle;
};

QUILLON_EXPORT void DepthRTCInit(RTC::Manager* manager);

#pragma once
// The colour image of one vision sensor as an 8-bit BGR picture on the port
// "image", once per execution.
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

class CameraRTC : public RTC::DataFlowComponentBase {
 public:
  explicit CameraRTC(RTC::Manager* manager);
  ~CameraRTC() override;

  RTC::ReturnCode_t onInitialize() override;
  RTC::ReturnCode_t onFinalize() override;
  RTC::ReturnCode_t onActivated(RTC::UniqueId ec_id) override;
  RTC::ReturnCode_t onDeactivated(RTC::UniqueId ec_id) override;
  RTC::ReturnCode_t onExecute(RTC::UniqueId ec_id) override;

 private:
  std::string objectName;
  // Set once the line about a changed sensor resolution has been printed in
  // this activation.
  bool resolutionChangeReported;
  RTC::CameraImage image;
  quillon::LostReaderOutPort<RTC::CameraImage> imageOut;
  int objectHandle;
};

QUILLON_EXPORT void CameraRTCInit(RTC::Manager* manager);

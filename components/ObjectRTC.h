/*
 * Declares a periodic component that holds one pose sample and the output port that carries it,
 * with its work split over the middleware's lifecycle callbacks.
 */
#pragma once
// Publishes the world pose of one scene object on "pose", once per execution.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>
#include <rtm/Manager.h>
#include <rtm/DataFlowComponentBase.h>
#include <rtm/DataOutPort.h>

#include <string>

#include "base/Export.h"
#include "components/LostReaderOutPort.h"

class ObjectRTC : public RTC::DataFlowComponentBase {
 public:
  explicit ObjectRTC(RTC::Manager* manager);
  ~ObjectRTC() override;

  RTC::ReturnCode_t onInitialize() override;
  RTC::ReturnCode_t onFinalize() override;
  RTC::ReturnCode_t onActivated(RTC::UniqueId ec_id) override;
  RTC::ReturnCode_t onDeactivated(RTC::UniqueId ec_id) override;
  RTC::ReturnCode_t onExecute(RTC::UniqueId ec_id) override;

 private:
  std::string objectName;
  RTC::TimedPose3D pose;
  // Declared after pose so that it is destroyed first: its destructor waits for disconnections
  // under way while pose still exists.
  quillon::LostReaderOutPort<RTC::TimedPose3D> poseOut;
  int objectHandle;
};

QUILLON_EXPORT void ObjectRTCInit(RTC::Manager* manager);

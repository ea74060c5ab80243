/*
 * One sample lives as long as the component: activation fills in its mounting pose and range
 * limits, and each execution that finds a message overwrites its stamp and distances before
 * publishing it.
 */
#pragma once
// The scans of a range-scanner model, read from its communication tube, as
// RTC::RangeData on the port "range".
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

class RangeRTC : public RTC::DataFlowComponentBase {
 public:
  explicit RangeRTC(RTC::Manager* manager);
  ~RangeRTC() override;

  RTC::ReturnCode_t onInitialize() override;
  RTC::ReturnCode_t onFinalize() override;
  RTC::ReturnCode_t onActivated(RTC::UniqueId ec_id) override;
  RTC::ReturnCode_t onDeactivated(RTC::UniqueId ec_id) override;
  RTC::ReturnCode_t onExecute(RTC::UniqueId ec_id) override;

 private:
  std::string objectName;
  std::string geometry_offset;
  double maxRange;
  double minRange;
  // Must stay declared before rangeOut, which is constructed from it, since members are
  // initialised in declaration order.
  RTC::RangeData range;
  quillon::LostReaderOutPort<RTC::RangeData> rangeOut;
  int tubeHandle;
};

QUILLON_EXPORT void RangeRTCInit(RTC::Manager* manager);

#pragma once
// The component through which programs outside the simulator reach the
// simulator service: one service port, no data ports, no periodic work.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>

#include <rtm/CorbaPort.h>
#include <rtm/DataFlowComponentBase.h>
#include <rtm/Manager.h>

#include "base/Export.h"
#include "service/SimulatorSVC_impl.h"

class DEDIRED : public RTC::DataFlowComponentBase {
 public:
  explicit DEDIRED(RTC::Manager* manager);
  ~DEDIRED() override;

  RTC::ReturnCode_t onInitialize() override;
  RTC::ReturnCode_t onActivated(RTC::UniqueId ec_id) override;
  RTC::ReturnCode_t onDeactivated(RTC::UniqueId ec_id) override;
  RTC::ReturnCode_t onExecute(RTC::UniqueId ec_id) override;
  RTC::ReturnCode_t onReset(RTC::UniqueId ec_id) override;

 private:
  int m_debug;
  RTC::CorbaPort m_simulatorPort;
  SimulatorSVC_impl m_simulator;
};

QUILLON_EXPORT void DEDIREDInit(RTC::Manager* manager);

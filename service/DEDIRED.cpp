/*
 * Registers a component type with the OpenRTM manager and gives its instance one CORBA service
 * port. DEDIREDInit hands over the profile and the create and delete functions; onInitialize then
 * connects the servant to the port and binds the debug parameter. The activity callbacks only
 * report success, since requests come in through the port and not through the periodic cycle.
 */
#include "service/DEDIRED.h"

#include <rtm/RTC.h>
#include <rtm/Factory.h>

namespace {

// The type's profile table; the empty key ends it.
const char* dedired_spec[] = {
    "implementation_id",     "DEDIRED",
    "type_name",             "DEDIRED",
    "description",           "VREP Dynamic Simulator Interface RTC",
    "version",               "1.0.0",
    "vendor",                "quillon-robotics.org",
    "category",              "Simulator",
    "activity_type",         "PERIODIC",
    "kind",                  "DataFlowComponent",
    "max_instance",          "1",
    "language",              "C++",
    "lang_type",             "compile",
    "conf.default.debug",    "0",
    "conf.__widget__.debug", "text",
    ""};

}  // namespace

DEDIRED::DEDIRED(RTC::Manager* manager)
    : RTC::DataFlowComponentBase(manager), m_debug(0), m_simulatorPort("simulatorPort") {}

DEDIRED::~DEDIRED() {}

RTC::ReturnCode_t DEDIRED::onInitialize() {
  // The provider goes in before the port is added, so the port is complete when the component
  // exposes it.
  m_simulatorPort.registerProvider("Simulator", "qlv::Simulator", m_simulator);
  addPort(m_simulatorPort);
  // The default repeats conf.default.debug in the profile above; change both together.
  bindParameter("debug", m_debug, "0");
  return RTC::RTC_OK;
}

RTC::ReturnCode_t DEDIRED::onActivated(RTC::UniqueId) { return RTC::RTC_OK; }

RTC::ReturnCode_t DEDIRED::onDeactivated(RTC::UniqueId) { return RTC::RTC_OK; }

RTC::ReturnCode_t DEDIRED::onExecute(RTC::UniqueId) { return RTC::RTC_OK; }

RTC::ReturnCode_t DEDIRED::onReset(RTC::UniqueId) { return RTC::RTC_OK; }

void DEDIREDInit(RTC::Manager* manager) {
  coil::Properties profile(dedired_spec);
  manager->registerFactory(profile, RTC::Create<DEDIRED>, RTC::Delete<DEDIRED>);
}

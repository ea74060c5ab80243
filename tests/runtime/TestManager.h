#pragma once
// The one component manager of a runtime test process: ORB on 127.0.0.1,
// naming off, kept alive without components, probe types registered under
// "ProbeRTC" and under the names of the plug-in's component types. Spawns
// see it as the running manager.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>

#include <rtm/Manager.h>

#include <string>

namespace testmanager {

RTC::Manager& manager();

// createComponent("<type>?exec_cxt.periodic.type=SynchExtTriggerEC&<extra>").
RTC::RTObject_impl* createProbe(const std::string& extra = "", const std::string& type = "ProbeRTC");

// Runs the tests, then shuts the manager down.
int runAll(int argc, char** argv);

}  // namespace testmanager

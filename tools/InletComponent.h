#pragma once
// The component through which a tool receives samples, and the manager it
// runs in. The component has no ports of its own: the tool attaches its
// inlets' ports while it runs, and detaches them when their peers go.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>
#include <rtm/DataFlowComponentBase.h>
#include <rtm/Manager.h>

#include <string>

#include "runtime/ManagerGuard.h"
#include "tools/SampleInlet.h"

namespace quillon {

class InletComponent : public RTC::DataFlowComponentBase {
 public:
  explicit InletComponent(RTC::Manager* manager);
  // Adds the inlet's port as name; false when the middleware refused it.
  bool attach(SampleInlet& inlet, const std::string& name);
  // Removes the port again, ending its connections.
  void detach(SampleInlet& inlet);
};

// Starts the manager of the tool named program, served by guard: no naming
// registration, no log file, shut down only by the guard, and omniORB's
// message limit raised for images and point clouds (unless the user set
// one). Call it before the process starts any thread.
RTC::Manager* startToolManager(const std::string& program, ManagerGuard& guard);

// Registers the component type typeName and creates its one instance; null
// when the manager refused.
InletComponent* createInletComponent(RTC::Manager& manager, const std::string& typeName,
                                     const std::string& description);

// Ends the component and waits (a few seconds at most) until its manager has
// deleted it. The manager deletes an exited component from its timer, which
// must not meet a shutdown that is deactivating every object: a tool retires
// its component before it shuts its manager down.
void retireInletComponent(RTC::Manager& manager, InletComponent* component);

}  // namespace quillon

#pragma once
// The one service component that the plug-in's module initialisation
// creates, known so that nothing else drives it: its service answers only
// while it is active.
#include <rtm/RTC.h>

namespace quillon {

// Whether object is that component (false before it was created).
bool isServiceComponent(CORBA::Object_ptr object);
// Set by the module initialisation, forgotten (nil) before the manager shuts
// down; a test sets it too.
void setServiceComponent(RTC::RTObject_ptr component);

}  // namespace quillon

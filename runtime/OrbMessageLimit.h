#pragma once
// The largest GIOP message the plug-in's ORB, and the project's programs that
// receive its samples, accept. omniORB refuses messages above its
// giopMaxMsgSize (2 MB unless configured), and a component manager passes its
// ORB nothing but corba.args; the limit is raised through omniORB's
// environment variable instead, which every setting of the user's outranks:
// -ORBgiopMaxMsgSize in corba.args (omniORB's command line), the variable
// itself when the user has set it, and giopMaxMsgSize in omniORB's
// configuration file.
#include <istream>

namespace quillon {

// 64 MiB: a CameraImage of 4096 x 4096 pixels (the headless host's largest)
// and a PointCloud of 1280 x 1024 points fit.
constexpr unsigned long orbMessageLimit = 67108864;

// Whether the text of an omniORB configuration file sets giopMaxMsgSize
// ("giopMaxMsgSize = <bytes>" on a line, outside a "#" comment).
bool setsMessageLimit(std::istream& configuration);

// Sets ORBgiopMaxMsgSize to orbMessageLimit unless the user has chosen a limit
// in the environment or in omniORB's configuration file ($OMNIORB_CONFIG,
// else /etc/omniORB.cfg). True when it set the variable. It calls setenv: call
// it before the ORB starts and while no other thread of the process reads the
// environment.
bool raiseOrbMessageLimit();

}  // namespace quillon

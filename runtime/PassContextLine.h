#pragma once
// What the adapters of OpenRTM-aist 1.2 and 2.0 share: their tick-driven
// context is PassContext, reached the same way, and both managers rewrite
// corba.endpoints at init, so what the user gave is read beforehand.
#include <rtm/RTC.h>
#include <coil/Properties.h>

#include <string>
#include <vector>

namespace quillon {

// The configuration a manager started with args would read (its arguments
// over rtc.conf over the built-in defaults), before its init; remembers the
// corba.endpoints given there for givenEndpoints().
coil::Properties readGivenConfiguration(const std::vector<std::string>& args);

}  // namespace quillon

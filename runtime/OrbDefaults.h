#pragma once
// omniORB settings that the plug-in chooses for its ORB where the user has
// chosen none. A component manager passes its ORB nothing but corba.args, so
// a default goes into omniORB's environment (the variable ORB<parameter>),
// which every setting of the user's outranks: -ORB<parameter> in corba.args
// (omniORB's command line), the variable itself when the user has set it,
// and <parameter> in omniORB's configuration file.
#include <istream>
#include <string>

namespace quillon {

// Whether the text of an omniORB configuration file sets parameter
// ("<parameter> = <value>" on a line, outside a "#" comment); the value, when
// asked for, is the last one set.
bool orbFileSetting(std::istream& configuration, const std::string& parameter, std::string* value = nullptr);

// Whether ORB arguments, as corba.args gives them (blank-separated), set
// parameter ("-ORB<parameter> <value>"); the value is the last one given.
bool orbArgumentSetting(const std::string& arguments, const std::string& parameter, std::string* value = nullptr);

// Whether parameter is set outside omniORB's command line: in the
// environment (by the user, or by setOrbDefault), or in omniORB's
// configuration file ($OMNIORB_CONFIG, else /etc/omniORB.cfg); the
// environment's value wins, as in omniORB.
bool orbSettingBesideArguments(const std::string& parameter, std::string* value = nullptr);

// Sets ORB<parameter> to value unless orbSettingBesideArguments(parameter).
// True when it set the variable. It calls setenv: call it before the ORB
// starts and while no other thread of the process reads the environment.
bool setOrbDefault(const std::string& parameter, const std::string& value);

}  // namespace quillon

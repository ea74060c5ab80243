// -*- C++ -*-
// Pure pieces of the manager: configuration defaults and sources, command
// line, ORB arguments, component/context argument parsing, naming formats.
#ifndef RTC_MANAGERCONFIG_H
#define RTC_MANAGERCONFIG_H

#include <coil/Properties.h>

#include <string>
#include <utility>
#include <vector>

namespace quillon
{
  namespace mw
  {
    // Number of polls deactivate_component makes before giving up.
    const int deactivationPolls = 1002;
    // Microseconds deactivate_component sleeps between two polls when the
    // call starts at this rate: 10 / rate s, truncated to whole microseconds.
    unsigned int deactivationSleep(double rate);

    // Built-in manager configuration, applied as default values.
    void setDefaultConfiguration(coil::Properties& config);

    struct ManagerOptions
    {
      std::string configFile;                  // -f
      bool isMaster;                           // -d
      // -o key:value, -p port (corba.endpoints), -a, in command-line order.
      std::vector<std::pair<std::string, std::string> > overrides;
      ManagerOptions() : isMaster(false) {}
    };
    // Options "af:l:o:p:d"; argv[0] is skipped, anything else is ignored.
    ManagerOptions parseManagerOptions(int argc, char** argv);

    // First existing file of: optionFile, envFile, ./rtc.conf, /etc/rtc.conf,
    // /etc/rtc/rtc.conf, /usr/local/etc/rtc.conf, /usr/local/etc/rtc/rtc.conf;
    // "" if none exists.
    std::string findConfigFile(const std::string& optionFile, const char* envFile);

    // Defaults < file < system info (os.*, manager.pid) < -d < -o/-p/-a.
    void buildConfiguration(coil::Properties& config, const ManagerOptions& options,
                            const std::string& configFile);

    // "manager", corba.args, one endpoint option per endpoint.
    std::vector<std::string> orbArguments(const coil::Properties& config);

    struct ComponentId
    {
      std::string vendor;
      std::string category;
      std::string implementationId;
      std::string version;
    };
    // "<id>[?k=v&...]" with id "<type>" or "RTC:vendor:category:impl:version".
    // False when the text is not acceptable (createComponent gives NULL).
    bool parseComponentArgs(const std::string& args, ComponentId& id,
                            coil::Properties& conf);

    // "<name>[?k=v&...]": false with more than one '?' or an empty name.
    bool parseContextArgs(const std::string& args, std::string& name);

    // Expands the naming format specifiers against a component's properties.
    std::string formatNamingString(const std::string& format,
                                   const coil::Properties& props,
                                   const std::string& managerName, long pid);

    // Comma list de-duplicated (first occurrence kept), joined with ", ".
    std::string uniqueFormats(const std::string& formats);
  }
}

#endif // RTC_MANAGERCONFIG_H

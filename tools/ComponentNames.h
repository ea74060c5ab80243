#pragma once
// How the tools' users name components and their ports: an instance name
// ("CameraRTC0", found where the middleware's default naming format binds it
// on this machine, "<hostname>.host_cxt/CameraRTC0.rtc"), a naming path (any
// text with a '/', or one ending in ".rtc": "SequenceInComponent0.rtc" at the
// naming root), or rtshell's "/HOST[:PORT]/PATH", which names the naming
// service too. A port follows its component after a ':'.
#include <string>
#include <vector>

namespace quillon {

// This machine's name, as the middleware's naming format's %h gives it.
std::string localHostName();

struct ComponentName {
  std::string text;        // as given
  std::string nameServer;  // HOST[:PORT] of an rtshell path; "" for the tool's own
  std::string path;        // naming path on that naming service
};

// Reads a component's name; false for an empty one or an rtshell path
// without a path after the naming service.
bool parseComponentName(const std::string& text, const std::string& hostName, ComponentName& name);

// The naming path alone (the naming service an rtshell path names dropped);
// text itself when it is no name.
std::string componentPath(const std::string& text, const std::string& hostName);

// A port as the user names it: "COMPONENT:PORT".
struct PortEndpoint {
  std::string text;        // as given
  std::string component;   // the component's part, as given
  std::string nameServer;  // as in ComponentName
  std::string path;        // naming path
  std::string port;        // without the instance prefix
};

// "COMPONENT:PORT": the port is what follows the last ':', and holds no '/'.
bool parsePortEndpoint(const std::string& text, const std::string& hostName, PortEndpoint& endpoint);

// The instance name a naming path ends in: "CameraRTC0" for
// "pc.host_cxt/CameraRTC0.rtc", "/ns:2809/pc.host_cxt/CameraRTC0.rtc" and
// "CameraRTC0".
std::string instanceName(const std::string& component);

// "CameraRTC0:image" of a port profile's "CameraRTC0.image": a peer named the
// way the commands take it, by its instance name.
std::string endpointText(const std::string& portFullName);

// Where the component of that instance name may be bound, most likely first:
// the default context on hostName, the context of nearPath (a component
// known to be there), the naming root.
std::vector<std::string> likelyPaths(const std::string& instance, const std::string& nearPath,
                                     const std::string& hostName);

// The shortest text the tools take for the naming path: the instance name
// for the default context on hostName, else the path itself.
std::string shortestName(const std::string& path, const std::string& hostName);

}  // namespace quillon

/*
 * Turns the names users type for components and ports into naming paths, and turns paths and port
 * names back into short text. parseComponentName decides which form a name has; componentPath and
 * parsePortEndpoint go through it, so a name reads alike in both. instanceName, endpointText and
 * shortestName go the other way. Apart from localHostName, which asks the system, it is plain
 * string work: a path that comes out need not be bound.
 */
#include "tools/ComponentNames.h"

#include <sys/utsname.h>

namespace quillon {
namespace {

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Under rtshell's "/HOST[:PORT]/PATH" the first part is a naming service;
// a naming context ("pc.host_cxt") or a component ("X.rtc") there is a path
// from the root written with a leading '/'.
bool namesNamingService(const std::string& first) {
  if (first.empty() || endsWith(first, ".rtc")) return false;
  const std::string::size_type dot = first.rfind('.');
  // Only the text after the last dot counts: "pc.host_cxt" leaves "host_cxt", a context, while
  // "lab.local:2809" leaves "local:2809" and "lab" has no dot, so both are naming services.
  return dot == std::string::npos || !endsWith(first.substr(dot + 1), "_cxt");
}

}  // namespace

std::string localHostName() {
  struct utsname u;
  return uname(&u) == 0 ? u.nodename : "localhost";
}

bool parseComponentName(const std::string& text, const std::string& hostName, ComponentName& name) {
  name = ComponentName();
  name.text = text;
  if (text.empty() || text == "/") return false;
  if (text[0] == '/') {
    const std::string::size_type slash = text.find('/', 1);
    const std::string first = text.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    // A naming service needs a second '/': "/lab" alone is the path "lab" from the root.
    if (slash != std::string::npos && namesNamingService(first)) {
      name.nameServer = first;
      name.path = text.substr(slash + 1);
      return !name.path.empty();
    }
    name.path = text.substr(1);
    return true;
  }
  if (text.find('/') != std::string::npos || endsWith(text, ".rtc")) {
    name.path = text;
    return true;
  }
  name.path = hostName + ".host_cxt/" + text + ".rtc";
  return true;
}

std::string componentPath(const std::string& text, const std::string& hostName) {
  ComponentName name;
  return parseComponentName(text, hostName, name) ? name.path : text;
}

bool parsePortEndpoint(const std::string& text, const std::string& hostName, PortEndpoint& endpoint) {
  // The last colon, because an rtshell path may hold an earlier one before its naming service's
  // port.
  const std::string::size_type colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
  const std::string port = text.substr(colon + 1);
  // In "/lab:2809/X.rtc" the last colon belongs to the address and leaves "2809/X.rtc", so the '/'
  // shows that no port was named.
  if (port.find('/') != std::string::npos) return false;
  ComponentName name;
  if (!parseComponentName(text.substr(0, colon), hostName, name)) return false;
  endpoint.text = text;
  endpoint.component = name.text;
  endpoint.nameServer = name.nameServer;
  endpoint.path = name.path;
  endpoint.port = port;
  return true;
}

std::string instanceName(const std::string& component) {
  // Without a '/' rfind gives npos, and adding 1 wraps to 0, so the whole text is kept.
  std::string name = component.substr(component.rfind('/') + 1);
  if (name.size() > 4 && endsWith(name, ".rtc")) name.resize(name.size() - 4);
  return name;
}

std::string endpointText(const std::string& portFullName) {
  const std::string::size_type dot = portFullName.find('.');
  if (dot == std::string::npos) return portFullName;
  return portFullName.substr(0, dot) + ":" + portFullName.substr(dot + 1);
}

std::vector<std::string> likelyPaths(const std::string& instance, const std::string& nearPath,
                                     const std::string& hostName) {
  std::vector<std::string> paths = {hostName + ".host_cxt/" + instance + ".rtc"};
  const std::string::size_type slash = nearPath.rfind('/');
  const std::string near = (slash == std::string::npos ? "" : nearPath.substr(0, slash + 1)) + instance + ".rtc";
  // Each path is listed once: with nearPath at the root, near is already the root's path and the
  // next line adds nothing.
  if (near != paths[0]) paths.push_back(near);
  if (instance + ".rtc" != paths.back()) paths.push_back(instance + ".rtc");
  return paths;
}

std::string shortestName(const std::string& path, const std::string& hostName) {
  const std::string prefix = hostName + ".host_cxt/";
  // Only a component directly in the default context is shortened, and only when a name is left
  // between the prefix and ".rtc"; parseComponentName then leads back to the same path.
  if (path.compare(0, prefix.size(), prefix) == 0 && path.find('/', prefix.size()) == std::string::npos &&
      endsWith(path, ".rtc") && path.size() > prefix.size() + 4)
    return path.substr(prefix.size(), path.size() - prefix.size() - 4);
  return path;
}

}  // namespace quillon

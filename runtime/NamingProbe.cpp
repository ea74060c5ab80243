#include "runtime/NamingProbe.h"

namespace quillon {

bool namingServiceSilent(CORBA::ORB_ptr orb, const std::string& address) {
  try {
    CORBA::Object_var root = orb->string_to_object(("corbaloc::" + address + "/NameService").c_str());
    root->_non_existent();
  } catch (const CORBA::TIMEOUT&) {
    return true;
  } catch (...) {
    // Refused, or not a naming service: the naming client says so itself.
  }
  return false;
}

}  // namespace quillon

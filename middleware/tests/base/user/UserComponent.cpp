// A user's component built outside the project with the flags of
// quillon-middleware.pc or the QuillonMiddleware CMake package, as a user
// would build against the real middleware.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>
#include <rtm/NVUtil.h>
#include <rtm/CorbaNaming.h>
#include <rtm/CorbaConsumer.h>
#include <coil/Properties.h>
#include <coil/stringutil.h>

#if __has_include(<rtm/Manager.h>) && __has_include(<rtm/DataFlowComponentBase.h>)
#include <rtm/Manager.h>
#include <rtm/DataFlowComponentBase.h>
// Defined only when both headers are found, so main() also compiles against a middleware that has
// no Manager.
#define USER_HAS_MANAGER 1

class UserComponent : public RTC::DataFlowComponentBase {
 public:
  explicit UserComponent(RTC::Manager* manager) : RTC::DataFlowComponentBase(manager) {}
  RTC::ReturnCode_t onExecute(RTC::UniqueId) { return RTC::RTC_OK; }
};
#endif

#include <iostream>

int main() {
  // Two key/value pairs, then an empty string that ends the list. It must not become a property
  // itself: the check below expects exactly 2 entries in nv.
  static const char* spec[] = {"implementation_id", "User", "type_name", "User", ""};
  RTC::Properties prop(spec);
  SDOPackage::NVList nv;
  NVUtil::copyFromProperties(nv, prop);
  RTC::TimedDoubleSeq seq;
  seq.data.length(2);
  int value = 0;
  bool ok = nv.length() == 2 && coil::stringTo(value, "12") && value == 12 &&
            std::string(RTC::_tc_TimedDoubleSeq->id()) == "IDL:RTC/TimedDoubleSeq:1.0";
#ifdef USER_HAS_MANAGER
  // Taking the address makes the linker resolve Manager::init without starting a manager, and the
  // spelled-out pointer type makes the compiler check its signature.
  RTC::Manager* (*init)(int, char**) = &RTC::Manager::init;
  ok = ok && init != nullptr;
#endif
  std::cout << (ok ? "user component ok" : "user component wrong") << std::endl;
  // The exit status carries the result to whatever runs the program.
  return ok ? 0 : 1;
}

#pragma once
// A component type's profile table and the registration of its factory under
// it, and the inner parameters that the spawn hands over in the component's
// properties.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>
#include <rtm/Manager.h>
#include <rtm/Factory.h>
#include <coil/Properties.h>

#include "base/ComponentKinds.h"
#include "base/Export.h"

// The rows that open every component type's profile table, up to and
// including "conf.default.objectName"; the type's own "conf.default." rows,
// "conf.__widget__.objectName", its further widget rows and the closing empty
// key follow in the type's table.
#define QUILLON_COMMON_PROFILE_ROWS(typeName)                                          \
  "implementation_id", typeName, "type_name", typeName, "description",                 \
      "Simulator Robot RTC", "version", "1.0.0", "vendor", "Telvaro", "category",      \
      "Simulator", "activity_type", "PERIODIC", "kind", "DataFlowComponent",           \
      "max_instance", "1", "language", "C++", "lang_type", "compile",                  \
      "conf.default.objectName", "none"

// Every kind's registration function, declared from the table of kinds so
// that each type's definition is checked against its row.
#define QUILLON_DECLARE_COMPONENT_INIT(type, init, ...) QUILLON_EXPORT void init(RTC::Manager* manager);
QUILLON_COMPONENT_KINDS(QUILLON_DECLARE_COMPONENT_INIT)
#undef QUILLON_DECLARE_COMPONENT_INIT

namespace quillon {

// The handle under an inner-parameter key of the component's properties
// ("conf.__innerparam.objectHandle" ...); -1 when the key is missing or its
// text holds no number.
int readInnerHandle(const coil::Properties& properties, const char* key);

// Registers a component type with the manager under its profile table
// (pairs of key and value closed by an empty key). Nothing escapes.
template <class Component>
void registerComponentType(RTC::Manager* manager, const char* profileTable[]) {
  if (manager == 0) return;
  try {
    coil::Properties profile(profileTable);
    manager->registerFactory(profile, RTC::Create<Component>, RTC::Delete<Component>);
  } catch (...) {
  }
}

}  // namespace quillon

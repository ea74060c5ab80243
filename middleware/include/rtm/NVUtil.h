// Helpers for SDOPackage::NVList, the name/value list of every profile.
// Values written here are string Anys (tk_string), as peers expect.
#ifndef RTC_NVUTIL_H
#define RTC_NVUTIL_H

#include <iosfwd>
#include <string>

#include <rtm/idl/SDOPackageSkel.h>
#include <coil/Properties.h>

namespace NVUtil
{
  SDOPackage::NameValue newNV(const char* name, const char* value);

  template <class Value>
  SDOPackage::NameValue newNV(const char* name, Value value)
  {
    SDOPackage::NameValue nv;
    nv.name = CORBA::string_dup(name);
    nv.value <<= value;
    return nv;
  }

  SDOPackage::NameValue newNVChar(const char* name, const CORBA::Char value);
  SDOPackage::NameValue newNVBool(const char* name, const CORBA::Boolean value);
  SDOPackage::NameValue newNVOctet(const char* name, const CORBA::Octet value);
  SDOPackage::NameValue newNVAny(const char* name, const CORBA::Any& value);

  // Replaces nv by the leaves of prop: full dotted names, effective values.
  void copyFromProperties(SDOPackage::NVList& nv, const coil::Properties& prop);
  // Sets prop[name] for every string-valued entry; other entries are skipped.
  void copyToProperties(coil::Properties& prop, const SDOPackage::NVList& nv);
  coil::Properties toProperties(const SDOPackage::NVList& nv);

  // The value of the first entry called name, or an empty Any.
  const CORBA::Any find(const SDOPackage::NVList& nv, const char* name);
  // Index of the first entry called name, or -1.
  CORBA::Long find_index(const SDOPackage::NVList& nv, const char* name);
  bool isString(const SDOPackage::NVList& nv, const char* name);
  bool isStringValue(const SDOPackage::NVList& nv, const char* name, const char* value);
  // The string value of name, or "" if absent or not a string.
  std::string toString(const SDOPackage::NVList& nv, const char* name);

  // Adds name = value, or appends ",value" to an existing string value unless
  // value is already one of its comma-separated items.
  bool appendStringValue(SDOPackage::NVList& nv, const char* name, const char* value);
  // Appends every entry of src to dest.
  void append(SDOPackage::NVList& dest, const SDOPackage::NVList& src);

  // "name: value" lines; non-string values are shown as "not a string value".
  std::ostream& dump(std::ostream& out, const SDOPackage::NVList& nv);
  void dump(const SDOPackage::NVList& nv);
  std::string toString(const SDOPackage::NVList& nv);
}

#endif // RTC_NVUTIL_H

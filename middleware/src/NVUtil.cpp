/*
 * Builds, searches, converts and prints SDO name/value lists, whose values are CORBA Any objects
 * that may hold any type. Lookups go through find_index, and the string helpers build on it,
 * treating entries of other types as having no text. The conversions to and from coil::Properties
 * carry string values only. The functions keep no state and work on the lists passed in.
 */
#include <rtm/RTC.h>
#include <rtm/NVUtil.h>

#include <coil/stringutil.h>

#include <algorithm>
#include <iostream>
#include <sstream>

namespace NVUtil
{
  SDOPackage::NameValue newNV(const char* name, const char* value)
  {
    SDOPackage::NameValue nv;
    nv.name = CORBA::string_dup(name);
    nv.value <<= value;
    return nv;
  }

  // CORBA's char, boolean and octet may map to C++ types that overloading cannot tell apart, so
  // this function and the next two use the Any::from_ wrappers to record the intended type.
  SDOPackage::NameValue newNVChar(const char* name, const CORBA::Char value)
  {
    SDOPackage::NameValue nv;
    nv.name = CORBA::string_dup(name);
    nv.value <<= CORBA::Any::from_char(value);
    return nv;
  }

  SDOPackage::NameValue newNVBool(const char* name, const CORBA::Boolean value)
  {
    SDOPackage::NameValue nv;
    nv.name = CORBA::string_dup(name);
    nv.value <<= CORBA::Any::from_boolean(value);
    return nv;
  }

  SDOPackage::NameValue newNVOctet(const char* name, const CORBA::Octet value)
  {
    SDOPackage::NameValue nv;
    nv.name = CORBA::string_dup(name);
    nv.value <<= CORBA::Any::from_octet(value);
    return nv;
  }

  SDOPackage::NameValue newNVAny(const char* name, const CORBA::Any& value)
  {
    SDOPackage::NameValue nv;
    nv.name = CORBA::string_dup(name);
    nv.value = value;
    return nv;
  }

  // The list is resized to the number of property names and each entry overwritten, so its former
  // contents are lost.
  void copyFromProperties(SDOPackage::NVList& nv, const coil::Properties& prop)
  {
    std::vector<std::string> keys(prop.propertyNames());
    CORBA::ULong len = static_cast<CORBA::ULong>(keys.size());
    nv.length(len);
    for (CORBA::ULong i = 0; i < len; ++i)
      {
        nv[i].name = CORBA::string_dup(keys[i].c_str());
        nv[i].value <<= prop[keys[i]].c_str();
      }
  }

  // Merges into prop: entries that do not hold a string are skipped, and properties the list does
  // not name keep their values.
  void copyToProperties(coil::Properties& prop, const SDOPackage::NVList& nv)
  {
    for (CORBA::ULong i = 0; i < nv.length(); ++i)
      {
        const char* value;
        if (nv[i].value >>= value)
          {
            prop.setProperty(static_cast<const char*>(nv[i].name), value);
          }
      }
  }

  coil::Properties toProperties(const SDOPackage::NVList& nv)
  {
    coil::Properties prop;
    copyToProperties(prop, nv);
    return prop;
  }

  // Returns a copy of the value; an absent name gives an empty Any, not an error.
  const CORBA::Any find(const SDOPackage::NVList& nv, const char* name)
  {
    CORBA::Long index = find_index(nv, name);
    if (index < 0) { return CORBA::Any(); }
    return nv[static_cast<CORBA::ULong>(index)].value;
  }

  // Gives the first match when a name occurs more than once, and -1 for an absent or null name.
  // Callers must test the sign before casting to an unsigned index.
  CORBA::Long find_index(const SDOPackage::NVList& nv, const char* name)
  {
    if (name == 0) { return -1; }
    for (CORBA::ULong i = 0; i < nv.length(); ++i)
      {
        if (std::string(static_cast<const char*>(nv[i].name)) == name)
          {
            return static_cast<CORBA::Long>(i);
          }
      }
    return -1;
  }

  bool isString(const SDOPackage::NVList& nv, const char* name)
  {
    CORBA::Long index = find_index(nv, name);
    if (index < 0) { return false; }
    const char* value;
    return nv[static_cast<CORBA::ULong>(index)].value >>= value;
  }

  // The isString test comes first because toString gives "" for absent and non-string entries too,
  // which would otherwise match an empty value.
  bool isStringValue(const SDOPackage::NVList& nv, const char* name, const char* value)
  {
    return isString(nv, name) && value != 0 && toString(nv, name) == value;
  }

  std::string toString(const SDOPackage::NVList& nv, const char* name)
  {
    CORBA::Long index = find_index(nv, name);
    if (index < 0) { return ""; }
    const char* value = 0;
    if (!(nv[static_cast<CORBA::ULong>(index)].value >>= value) || value == 0)
      {
        return "";
      }
    return value;
  }

  // Treats the entry as a comma-separated set: adding "c" to "a,b" gives "a,b,c", and adding "b"
  // leaves it unchanged. An absent name gets a new entry, and a value that is not a string is
  // replaced. The result is true in each case.
  bool appendStringValue(SDOPackage::NVList& nv, const char* name, const char* value)
  {
    CORBA::Long index = find_index(nv, name);
    if (index < 0)
      {
        CORBA::ULong len = nv.length();
        nv.length(len + 1);
        nv[len] = newNV(name, value);
        return true;
      }
    CORBA::ULong i = static_cast<CORBA::ULong>(index);
    const char* current = 0;
    std::string text;
    // The extracted pointer refers to memory the Any owns, so the text is copied before the Any is
    // given its new value.
    if ((nv[i].value >>= current) && current != 0) { text = current; }
    coil::vstring items(coil::split(text, ","));
    if (std::find(items.begin(), items.end(), value) == items.end())
      {
        if (!text.empty()) { text += ","; }
        text += value;
        nv[i].value <<= text.c_str();
      }
    return true;
  }

  // Entries are added without merging names. Where both lists have a name, find_index goes on
  // finding the one that was in dest.
  void append(SDOPackage::NVList& dest, const SDOPackage::NVList& src)
  {
    CORBA::ULong len = dest.length();
    dest.length(len + src.length());
    for (CORBA::ULong i = 0; i < src.length(); ++i)
      {
        dest[len + i] = src[i];
      }
  }

  // Writes one "name: value" line per entry, with a fixed text in place of values of other types.
  std::ostream& dump(std::ostream& out, const SDOPackage::NVList& nv)
  {
    for (CORBA::ULong i = 0; i < nv.length(); ++i)
      {
        const char* value;
        out << static_cast<const char*>(nv[i].name) << ": ";
        if (nv[i].value >>= value) { out << value; }
        else { out << "not a string value"; }
        out << std::endl;
      }
    return out;
  }

  void dump(const SDOPackage::NVList& nv)
  {
    dump(std::cout, nv);
  }

  // Gives the whole list as dump prints it, unlike the overload with a name, which returns a
  // single value.
  std::string toString(const SDOPackage::NVList& nv)
  {
    std::ostringstream out;
    dump(out, nv);
    return out.str();
  }
}

// -*- C++ -*-
// Repository id of an IDL data type, as ports publish it in
// dataport.data_type.
#ifndef RTC_DATATYPEINFO_H
#define RTC_DATATYPEINFO_H

#include <omniORB4/CORBA.h>
#include <string>

namespace quillon
{
  // Taken from the type's TypeCode (e.g. "IDL:RTC/TimedDoubleSeq:1.0").
  template <class DataType>
  std::string repositoryId()
  {
    CORBA::Any any;
    any <<= DataType();
    CORBA::TypeCode_var tc(any.type());
    return std::string(tc->id());
  }
}

#endif // RTC_DATATYPEINFO_H

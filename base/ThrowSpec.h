#pragma once
// The middleware's servant operations are declared throw (CORBA::SystemException);
// an override must say the same, or it does not compile. Dynamic exception
// specifications are deprecated since C++11: spelled through this macro, from
// a header the compiler treats as a system header, they do not warn.
#pragma GCC system_header
#define QUILLON_THROW_SPEC throw (CORBA::SystemException)

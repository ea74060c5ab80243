// -*- C++ -*-
// Small computations of the port protocol: look-ups in profile sequences,
// NV list values, connector property merging, identifiers.
#ifndef RTC_PORTUTIL_H
#define RTC_PORTUTIL_H

#include <rtm/RTC.h>
#include <rtm/DataPortStatus.h>
#include <rtm/BufferStatus.h>
#include <coil/Properties.h>

#include <string>

namespace quillon
{
  // Index of port in ports (compared with _is_equivalent), or -1.
  CORBA::Long findPort(const RTC::PortServiceList& ports, RTC::PortService_ptr port);
  // Index of the profile with that connector_id, or -1.
  CORBA::Long findConnector(const RTC::ConnectorProfileList& profiles, const char* id);

  // Appends name = value as a string Any.
  void appendString(SDOPackage::NVList& list, const char* name, const char* value);
  // The string value stored under name; false if absent or not a string.
  bool findString(const SDOPackage::NVList& list, const char* name, std::string& value);
  // Index of name in list, or -1.
  CORBA::Long findName(const SDOPackage::NVList& list, const char* name);
  // The string-valued entries as properties (other values are ignored).
  coil::Properties stringProperties(const SDOPackage::NVList& list);

  // Effective properties of one side of a data connection: the port's own
  // properties, then the connector's dataport.* with the prefix removed,
  // then dataport.<side>.* ("inport" or "outport").
  coil::Properties connectorProperties(const coil::Properties& portProperties,
                                       const SDOPackage::NVList& connectorProperties,
                                       const char* side);

  // Appends dataport.serializer.cdr.endian = "little,big" unless list has
  // the key: what a data port adds to the connector it is asked to connect.
  void addDefaultCdrEndian(SDOPackage::NVList& list);

  // What a write into a connection's ring buffer reports: PORT_OK, the
  // full and timeout results, PORT_ERROR for a buffer error or unmet
  // precondition, UNKNOWN_ERROR for anything else.
  RTC::DataPortStatus::Enum toPortStatus(RTC::BufferStatus::Enum status);

  // Lower-cased, blank-trimmed copy.
  std::string normalized(const std::string& text);

  // 8-4-4-4-12 lower-case hex text of a random (version 4) UUID.
  std::string formatUUID(unsigned long long hi, unsigned long long lo);
}

#endif // RTC_PORTUTIL_H

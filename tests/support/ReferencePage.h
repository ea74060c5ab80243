#pragma once
// A reference page (components/<Type>.md, service/DEDIRED.md) against the
// component it describes: the rows of its port and parameter tables, and
// the ports and configuration sets an instance registers.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>
#include <rtm/RTObject.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace qtest {

// The body rows of the first table after the line `heading` of a Markdown
// file, each cell trimmed and a cell that is one code span without its
// backquotes; empty when the heading or its table is missing.
std::vector<std::vector<std::string>> markdownTable(const std::string& path, const std::string& heading);

struct RegisteredPort {
  std::string name;       // without the instance's prefix
  std::string direction;  // "in", "out" or "service"
  std::string type;       // a data port's data type ("RTC::TimedDoubleSeq"), a service port's provided interface
};

// The component's ports, in the order it added them.
std::vector<RegisteredPort> registeredPorts(RTC::RTObject_ptr rtc);
// The parameters of the component's configuration set `id`, with their values.
std::map<std::string, std::string> configurationSet(RTC::RTObject_ptr rtc, const char* id);

// Success when the first three columns of the page's "## Ports" table are
// these ports, in this order.
::testing::AssertionResult pageListsPorts(const std::string& page, const std::vector<RegisteredPort>& ports);
// Success when the page's "## Configuration parameters" table has one row
// for each name, and for a name in `defaults` that default in its second column.
::testing::AssertionResult pageListsParameters(const std::string& page, const std::set<std::string>& names,
                                               const std::map<std::string, std::string>& defaults);

}  // namespace qtest

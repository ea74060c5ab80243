/*
 * Compares the tables of a Markdown reference page with what a component reports about itself over
 * CORBA. markdownTable() reads the page into rows of plain cells, while registeredPorts() and
 * configurationSet() turn the component's profiles and settings into plain strings. The two page
 * checks take such strings and hold them against the rows. They gather the mismatches before
 * answering, so a failing test shows them together.
 */
#include "tests/support/ReferencePage.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace qtest {

namespace {

std::string trim(const std::string& text) {
  const std::string::size_type first = text.find_first_not_of(" \t");
  // A blank text has no first character, and substr() would throw when started at npos.
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::vector<std::string> cells(const std::string& line) {
  std::vector<std::string> found;
  // Starts behind the leading bar and takes a cell only when its closing bar is found: "| a | b |"
  // gives "a" and "b", and text after the last bar is dropped.
  std::string::size_type at = 1;
  for (std::string::size_type bar; (bar = line.find('|', at)) != std::string::npos; at = bar + 1) {
    std::string cell = trim(line.substr(at, bar - at));
    // The second backquote must be the last character, so a cell holding two code spans keeps all
    // its quotes.
    if (cell.size() >= 2 && cell.front() == '`' && cell.back() == '`' &&
        cell.find('`', 1) == cell.size() - 1)
      cell = cell.substr(1, cell.size() - 2);
    found.push_back(cell);
  }
  return found;
}

// The Any keeps ownership of the extracted characters, hence the copy. A value that is not a
// string becomes an empty text.
std::string text(const CORBA::Any& value) {
  const char* chars = nullptr;
  return (value >>= chars) && chars != nullptr ? std::string(chars) : std::string();
}

std::string property(const SDOPackage::NVList& properties, const char* name) {
  for (CORBA::ULong i = 0; i < properties.length(); ++i) {
    if (std::string(properties[i].name.in()) == name) return text(properties[i].value);
  }
  return std::string();
}

// A data type as the port names it: a repository id ("IDL:RTC/TimedDoubleSeq:1.0")
// or the bare type name; the page writes it in C++ ("RTC::TimedDoubleSeq").
bool sameType(const std::string& pageType, const std::string& registered) {
  std::string type = registered;
  if (type.compare(0, 4, "IDL:") == 0) {
    // Cuts from behind the prefix to the last colon. In "IDL:RTC/TimedDoubleSeq:1.0" that colon is
    // at 22, so 22 - 4 = 18 characters remain, and the loop turns them into "RTC::TimedDoubleSeq".
    type = type.substr(4, type.rfind(':') - 4);
    for (std::string::size_type slash; (slash = type.find('/')) != std::string::npos;) type.replace(slash, 1, "::");
    return type == pageType;
  }
  // A scoped name has to match in full. A bare one is held against the last part of the page's
  // type, so "TimedLong" fits "RTC::TimedLong".
  if (type.find("::") != std::string::npos) return type == pageType;
  const std::string::size_type scope = pageType.rfind("::");
  return type == (scope == std::string::npos ? pageType : pageType.substr(scope + 2));
}

}  // namespace

std::vector<std::vector<std::string>> markdownTable(const std::string& path, const std::string& heading) {
  std::ifstream file(path);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  // The heading must equal the whole line. A file that cannot be opened fails the first read here
  // and ends up with no rows.
  while (std::getline(file, line) && line != heading) {
  }
  while (std::getline(file, line) && line.compare(0, 1, "|") != 0) {
  }
  // The header row is read; the rule row follows, then the body.
  if (!std::getline(file, line)) return rows;
  while (std::getline(file, line) && line.compare(0, 1, "|") == 0) rows.push_back(cells(line));
  return rows;
}

std::vector<RegisteredPort> registeredPorts(RTC::RTObject_ptr rtc) {
  std::vector<RegisteredPort> ports;
  // The _var types free the returned sequence and profiles when they go out of scope, so names and
  // types are copied into strings.
  RTC::PortServiceList_var list = rtc->get_ports();
  for (CORBA::ULong i = 0; i < list->length(); ++i) {
    RTC::PortProfile_var profile = list[i]->get_port_profile();
    RegisteredPort port;
    const std::string name(profile->name);
    // Without a dot rfind() gives npos, and npos + 1 wraps to 0, which keeps the whole name;
    // "arm0.in" becomes "in".
    port.name = name.substr(name.rfind('.') + 1);
    const std::string kind = property(profile->properties, "port.port_type");
    if (kind == "CorbaPort") {
      port.direction = "service";
      for (CORBA::ULong k = 0; k < profile->interfaces.length(); ++k) {
        // Required interfaces are passed over, and of several provided ones the last stays. With
        // none provided the type is empty.
        if (profile->interfaces[k].polarity == RTC::PROVIDED) port.type = profile->interfaces[k].type_name.in();
      }
    } else {
      // An unfamiliar kind is passed on as the direction, so that it shows up in the mismatch
      // text.
      port.direction = kind == "DataInPort" ? "in" : kind == "DataOutPort" ? "out" : kind;
      port.type = property(profile->properties, "dataport.data_type");
    }
    ports.push_back(port);
  }
  return ports;
}

// Values go through text(), so one that is not a string appears under its name with an empty
// value.
std::map<std::string, std::string> configurationSet(RTC::RTObject_ptr rtc, const char* id) {
  SDOPackage::Configuration_var configuration = rtc->get_configuration();
  SDOPackage::ConfigurationSet_var set = configuration->get_configuration_set(id);
  std::map<std::string, std::string> parameters;
  for (CORBA::ULong i = 0; i < set->configuration_data.length(); ++i)
    parameters[set->configuration_data[i].name.in()] = text(set->configuration_data[i].value);
  return parameters;
}

::testing::AssertionResult pageListsPorts(const std::string& page, const std::vector<RegisteredPort>& ports) {
  const std::vector<std::vector<std::string>> rows = markdownTable(page, "## Ports");
  std::ostringstream problems;
  // Runs to the longer of the two lists, so that a surplus on either side is reported. The size
  // checks come before the comparison because that indexes both lists. Rows are paired by
  // position: one missing row shifts the rest, and the later pairs are reported as well.
  for (std::size_t i = 0; i < std::max(rows.size(), ports.size()); ++i) {
    if (i >= rows.size()) {
      problems << "\n  no row for port " << ports[i].name << " (" << ports[i].direction << ", " << ports[i].type
               << ")";
    } else if (rows[i].size() < 3) {
      problems << "\n  row " << i + 1 << " has fewer than three columns";
    } else if (i >= ports.size()) {
      problems << "\n  row for " << rows[i][0] << ", which the component does not register";
    } else if (rows[i][0] != ports[i].name || rows[i][1] != ports[i].direction ||
               !sameType(rows[i][2], ports[i].type)) {
      problems << "\n  row " << i + 1 << " says " << rows[i][0] << ", " << rows[i][1] << ", " << rows[i][2]
               << "; port " << i + 1 << " is " << ports[i].name << ", " << ports[i].direction << ", "
               << ports[i].type;
    }
  }
  if (problems.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << page << ":" << problems.str();
}

::testing::AssertionResult pageListsParameters(const std::string& page, const std::set<std::string>& names,
                                               const std::map<std::string, std::string>& defaults) {
  std::ostringstream problems;
  std::set<std::string> listed;
  for (const std::vector<std::string>& row : markdownTable(page, "## Configuration parameters")) {
    if (row.size() < 2) {
      problems << "\n  a row with fewer than two columns";
      // Skipped before it is listed, so the parameter such a row was meant for is also reported as
      // having no row.
      continue;
    }
    listed.insert(row[0]);
    if (names.count(row[0]) == 0) problems << "\n  row for " << row[0] << ", which the component does not have";
    const auto value = defaults.find(row[0]);
    // A name without an entry in defaults has only its presence checked, not the value on the
    // page.
    if (value != defaults.end() && value->second != row[1])
      problems << "\n  " << row[0] << ": the page's default is " << row[1] << ", the component's " << value->second;
  }
  for (const std::string& name : names) {
    if (listed.count(name) == 0) problems << "\n  no row for parameter " << name;
  }
  if (problems.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << page << ":" << problems.str();
}

}  // namespace qtest

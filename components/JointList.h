#pragma once
// The joint list format of the robot component's configuration lists and of
// its inner parameters allNames/allHandles: items separated by ",", each item
// standing for its first white-space-delimited word.
#include <map>
#include <string>
#include <vector>

namespace quillon {

// Items of a joint list. "" has none; a final "," adds none; ",," or an item of
// blanks only gives the empty word; "j1, j2" gives j1 and j2; "  a  b , c"
// gives a and c.
std::vector<std::string> splitJointList(const std::string& text);

// The table name -> host handle built from the two inner parameter lists,
// paired by position. A name keeps the first handle it is paired with. A name
// without a handle item (the handle list is shorter) and a name whose handle
// item is not an integer are left out.
std::map<std::string, int> jointTableFromLists(const std::string& allNames, const std::string& allHandles);

}  // namespace quillon

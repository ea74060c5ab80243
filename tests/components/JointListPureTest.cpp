#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "components/JointList.h"

namespace {

using Items = std::vector<std::string>;

struct ListCase {
  const char* text;
  Items items;
};

TEST(SplitJointList, FollowsTheListFormat) {
  const ListCase cases[] = {
      {"", {}},
      {"j1", {"j1"}},
      {"j1, j2", {"j1", "j2"}},
      {"a,b,", {"a", "b"}},
      {"a,,b", {"a", "", "b"}},
      {"  a  b , c", {"a", "c"}},
      {"a, ,b", {"a", "", "b"}},
      {",", {""}},
      {"[]", {"[]"}},
      {"\tj1\t,\nj2 ", {"j1", "j2"}},
      {"a,b, ", {"a", "b", ""}},
  };
  for (const ListCase& c : cases) EXPECT_EQ(c.items, quillon::splitJointList(c.text)) << '"' << c.text << '"';
}

using Table = std::map<std::string, int>;

struct TableCase {
  const char* names;
  const char* handles;
  Table table;
};

TEST(JointTableFromLists, PairsNamesWithHandlesByPosition) {
  const TableCase cases[] = {
      {"j1,j2,j3", "17,18,19", {{"j1", 17}, {"j2", 18}, {"j3", 19}}},
      {"", "", {}},
      // A name keeps its first handle.
      {"j1,j1", "5,6", {{"j1", 5}}},
      // Names past the end of a shorter handle list are dropped.
      {"j1,j2,j3", "5", {{"j1", 5}}},
      {"j1", "", {}},
      // A handle item that is not an integer drops its name only.
      {"j1,j2,j3", "5,x,7", {{"j1", 5}, {"j3", 7}}},
      {"j1,j2", "5,,", {{"j1", 5}}},
      // Handle items are read as decimal ints, like the other handles.
      {"a, b", " 3, -1", {{"a", 3}, {"b", -1}}},
  };
  for (const TableCase& c : cases)
    EXPECT_EQ(c.table, quillon::jointTableFromLists(c.names, c.handles)) << c.names << " / " << c.handles;
}

}  // namespace

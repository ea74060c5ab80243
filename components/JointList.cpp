/*
 * Splits the joint lists into words and pairs names with handles by position, using the same
 * splitter for both lists so that their positions match.
 */
#include "components/JointList.h"

#include <sstream>

#include "components/TimeStamp.h"

namespace quillon {

std::vector<std::string> splitJointList(const std::string& text) {
  std::vector<std::string> items;
  std::istringstream list(text);
  std::string item;
  // getline yields no piece after a final ",", and an empty piece between two.
  while (std::getline(list, item, ',')) {
    std::istringstream words(item);
    std::string word;
    // An item of blanks leaves word empty, and it is still pushed so that later items keep their
    // positions.
    words >> word;
    items.push_back(word);
  }
  return items;
}

std::map<std::string, int> jointTableFromLists(const std::string& allNames, const std::string& allHandles) {
  const std::vector<std::string> names = splitJointList(allNames);
  const std::vector<std::string> handleItems = splitJointList(allHandles);
  std::map<std::string, int> table;
  for (std::size_t i = 0; i < names.size() && i < handleItems.size(); ++i) {
    int handle;
    // insert never replaces an entry: names "a,b,a" with handles "5,x,7" give only a = 5.
    if (readHandleText(handleItems[i], handle)) table.insert(std::make_pair(names[i], handle));
  }
  return table;
}

}  // namespace quillon

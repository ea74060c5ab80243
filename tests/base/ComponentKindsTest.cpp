// The table of component kinds: what the plug-in, the service and the client
// look up in it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/ComponentKinds.h"

namespace {

using quillon::ComponentKind;
using quillon::componentKinds;

// Names, task kinds and client words each find their own row. A type name
// ends in "RTC": the plug-in exports the <Type>Init of such names only.
TEST(ComponentKinds, EveryRowIsFoundByItsOwnKeys) {
  std::set<std::string> names;
  std::set<std::string> words;
  for (const ComponentKind& kind : componentKinds()) {
    const std::string name = kind.typeName;
    EXPECT_TRUE(names.insert(name).second) << name;
    EXPECT_EQ(name.rfind("RTC"), name.size() - 3) << name;
    EXPECT_EQ(quillon::componentKindNamed(name), &kind) << name;
    EXPECT_EQ(quillon::componentKindOfTask(kind.taskKind), &kind) << name;
    if (kind.clientWord == nullptr) continue;
    EXPECT_TRUE(words.insert(kind.clientWord).second) << kind.clientWord;
    EXPECT_EQ(quillon::componentKindOfClientWord(kind.clientWord), &kind) << name;
  }
  EXPECT_EQ(quillon::componentKindNamed("DEDIRED"), nullptr);
  EXPECT_EQ(quillon::componentKindNamed("Robot"), nullptr);
  EXPECT_EQ(quillon::componentKindOfTask(0), nullptr);
  EXPECT_EQ(quillon::componentKindOfClientWord("object"), nullptr);
  EXPECT_EQ(quillon::componentKindOfClientWord(""), nullptr);
}

// The manager's factories and the menu items come in the table's order, in
// which the plug-in's seven types keep theirs (a new row may come anywhere).
TEST(ComponentKinds, TheSevenTypesComeInRegistrationOrder) {
  const std::string order[] = {"RobotRTC", "RangeRTC", "CameraRTC", "AccelerometerRTC",
                               "GyroRTC",  "DepthRTC", "ObjectRTC"};
  std::size_t next = 0;
  for (const ComponentKind& kind : componentKinds()) {
    if (next < 7 && kind.typeName == order[next]) ++next;
  }
  EXPECT_EQ(next, 7u) << "missing or out of order: " << (next < 7 ? order[next] : "");
}

}  // namespace

// Which names are looked for on other machines, and the choice among those found.
#include "tools/OtherMachines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(OtherMachines, OnlyInstanceNamesAreLookedForElsewhere) {
  // A slash or a final .rtc makes the text a path, which already says where to look. The suffix
  // must stand at the very end, so a.rtcx still counts as an instance name; empty text does not.
  struct Case {
    const char* text;
    bool instance;
  } cases[] = {
      {"RobotRTC0", true},
      {"DEDIRED0", true},
      {"Seq0.rtc", false},
      {"pc.host_cxt/RobotRTC0.rtc", false},
      {"/ns:2809/pc.host_cxt/X.rtc", false},
      {"", false},
      {"a.rtcx", true},
  };
  for (const Case& c : cases) EXPECT_EQ(quillon::isInstanceName(c.text), c.instance) << c.text;
}

TEST(OtherMachines, OneFoundIsUsedSeveralAreListedAndRefused) {
  // Finding nothing gives an empty path and no exception, so callers have to test for it.
  EXPECT_EQ(quillon::choosePath("RobotRTC0", "vm", {}), "");
  EXPECT_EQ(quillon::choosePath("RobotRTC0", "vm", {"lab.host_cxt/RobotRTC0.rtc"}), "lab.host_cxt/RobotRTC0.rtc");
  try {
    quillon::choosePath("RobotRTC0", "vm", {"lab.host_cxt/RobotRTC0.rtc", "sim.host_cxt/RobotRTC0.rtc"});
    // Reached only if nothing was thrown; without this line a silently chosen path would pass the
    // test.
    ADD_FAILURE() << "several paths taken";
  } catch (const quillon::Ambiguous& e) {
    EXPECT_STREQ(e.what(),
                 "RobotRTC0 is not in vm.host_cxt, and several machines' contexts hold one: "
                 "lab.host_cxt/RobotRTC0.rtc, sim.host_cxt/RobotRTC0.rtc; name the one meant by its path");
  }
  EXPECT_EQ(quillon::otherMachineNote("RobotRTC0", "vm", "lab.host_cxt/RobotRTC0.rtc"),
            "RobotRTC0 is not in vm.host_cxt; using lab.host_cxt/RobotRTC0.rtc");
}

}  // namespace

// What `quillon list` prints and which held component a name means.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/HeldComponents.h"

namespace {

std::vector<quillon::HeldComponent> held() {
  quillon::HeldComponent camera;
  camera.kind = "CameraRTC";
  // The holder's name is the object's name where there is one; the controller below has no object
  // and uses its naming path instead. The lookup test tells entries apart by this field.
  camera.object = camera.holderName = "ArmCamera";
  camera.instance = "CameraRTC0";
  camera.path = "pc.host_cxt/CameraRTC0.rtc";
  camera.state = "active";
  quillon::HeldComponent controller;
  controller.kind = "ArmController";
  controller.instance = "ArmController0";
  controller.path = controller.holderName = "127.0.0.1:2809/pc.host_cxt/ArmController0.rtc";
  controller.state = "inactive";
  controller.synchronised = true;
  // An object named like an instance: its own name wins.
  quillon::HeldComponent odd;
  odd.kind = "RobotRTC";
  odd.object = odd.holderName = "RobotRTC1";
  odd.instance = "RobotRTC0";
  odd.path = "pc.host_cxt/RobotRTC0.rtc";
  odd.state = "error";
  // The copy keeps kind and state and replaces the rest. Its instance RobotRTC1 is also the object
  // name of the entry before it, which sets up the clash the lookup test needs.
  quillon::HeldComponent other = odd;
  other.object = other.holderName = "Arm";
  other.instance = "RobotRTC1";
  other.path = "pc.host_cxt/RobotRTC1.rtc";
  return {camera, controller, odd, other};
}

TEST(HeldComponents, ATableWithEveryColumn) {
  // Columns are as wide as their longest entry plus two blanks: ArmController has 13 characters,
  // so OBJECT starts after 15. The last column is not padded, and a missing object is shown as a
  // dash.
  EXPECT_EQ("KIND           OBJECT     INSTANCE        NAMING PATH                                    STATE     "
            "SYNCHRONISED\n"
            "CameraRTC      ArmCamera  CameraRTC0      pc.host_cxt/CameraRTC0.rtc                     active    no\n"
            "ArmController  -          ArmController0  127.0.0.1:2809/pc.host_cxt/ArmController0.rtc  inactive  yes\n"
            "RobotRTC       RobotRTC1  RobotRTC0       pc.host_cxt/RobotRTC0.rtc                      error     no\n"
            "RobotRTC       Arm        RobotRTC1       pc.host_cxt/RobotRTC1.rtc                      error     no\n",
            quillon::heldText(held()));
  EXPECT_EQ("The simulator holds no component.\n", quillon::heldText({}));
}

TEST(HeldComponents, ANameMeansTheObjectTheInstanceOrThePath) {
  const std::vector<quillon::HeldComponent> h = held();
  // RobotRTC1 fits the third entry by object and the fourth by instance; the object wins, so the
  // fourth is reached as Arm. The controller is found with or without the server in front of its
  // path. Names must match whole: Camera finds nothing, and neither does the right instance under
  // another host's context.
  const struct {
    const char* name;
    const char* holderName;  // nullptr: none
  } cases[] = {
      {"ArmCamera", "ArmCamera"},
      {"CameraRTC0", "ArmCamera"},
      {"pc.host_cxt/CameraRTC0.rtc", "ArmCamera"},
      {"/pc.host_cxt/CameraRTC0.rtc", "ArmCamera"},
      {"127.0.0.1:2809/pc.host_cxt/ArmController0.rtc", "127.0.0.1:2809/pc.host_cxt/ArmController0.rtc"},
      {"ArmController0", "127.0.0.1:2809/pc.host_cxt/ArmController0.rtc"},
      {"pc.host_cxt/ArmController0.rtc", "127.0.0.1:2809/pc.host_cxt/ArmController0.rtc"},
      {"RobotRTC1", "RobotRTC1"},
      {"RobotRTC0", "RobotRTC1"},
      {"Arm", "Arm"},
      {"other.host_cxt/CameraRTC0.rtc", nullptr},
      {"CameraRTC1", nullptr},
      {"Camera", nullptr},
  };
  for (const auto& c : cases) {
    const quillon::HeldComponent* found = quillon::findHeld(h, c.name, "pc");
    if (c.holderName == nullptr) {
      EXPECT_EQ(nullptr, found) << c.name;
    } else {
      // Fatal on purpose, as the next line dereferences the pointer.
      ASSERT_NE(nullptr, found) << c.name;
      EXPECT_EQ(c.holderName, found->holderName) << c.name;
    }
  }
  // Each entry gives the holder's name and then the instance in brackets, in the order held, so
  // both usable names can be read off.
  EXPECT_EQ("ArmCamera (CameraRTC0), 127.0.0.1:2809/pc.host_cxt/ArmController0.rtc (ArmController0), "
            "RobotRTC1 (RobotRTC0), Arm (RobotRTC1)",
            quillon::heldNames(h));
}

}  // namespace

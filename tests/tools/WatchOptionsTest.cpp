// quillon-watch's command line: targets, the saving options and what it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/watch/WatchOptions.h"

namespace {

// Parses three accepted command lines in turn, plus one for --help, and checks the resulting
// options field by field. The second argument, "pc", is the host name the parser uses to complete
// a bare component name into a full naming path.
TEST(WatchOptions, DefaultsTargetsAndSaving) {
  quillon::WatchParse p = quillon::parseWatchArguments({"CameraRTC0:image"}, "pc");
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ("localhost", p.options.nameServer);
  EXPECT_EQ(10.0, p.options.seconds);
  // 0 is the count when no --count was given, just as an empty saveFolder below means no --save.
  EXPECT_EQ(0, p.options.count);
  EXPECT_EQ("", p.options.saveFolder);
  EXPECT_EQ(1u, p.options.every);
  EXPECT_EQ(quillon::ColourOrder::BlueGreenRed, p.options.cloudColours);
  ASSERT_EQ(1u, p.options.targets.size());
  EXPECT_EQ("CameraRTC0:image", p.options.targets[0].text);
  EXPECT_EQ("CameraRTC0", p.options.targets[0].component);
  // The bare name gains host context and suffix here, while component keeps it as typed:
  // CameraRTC0 becomes pc.host_cxt/CameraRTC0.rtc.
  EXPECT_EQ("pc.host_cxt/CameraRTC0.rtc", p.options.targets[0].path);
  EXPECT_EQ("image", p.options.targets[0].port);

  p = quillon::parseWatchArguments({"-n", "ns:3000", "--seconds", "2.5", "--count", "4", "--save", "/tmp/s", "--every",
                                    "10", "--cloud-colours", "rgb", "far.host_cxt/DepthRTC1.rtc:pointCloud",
                                    "RobotRTC0:currentPosition"},
                                   "pc");
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ("ns:3000", p.options.nameServer);
  EXPECT_EQ(2.5, p.options.seconds);
  EXPECT_EQ(4, p.options.count);
  EXPECT_EQ("/tmp/s", p.options.saveFolder);
  EXPECT_EQ(10u, p.options.every);
  EXPECT_EQ(quillon::ColourOrder::RedGreenBlue, p.options.cloudColours);
  // Has to be an ASSERT, since indexing targets below would run past the end of a shorter vector.
  ASSERT_EQ(2u, p.options.targets.size());
  // A name that already holds a path is kept whole, so "pc" must not appear in it.
  EXPECT_EQ("far.host_cxt/DepthRTC1.rtc", p.options.targets[0].path);
  EXPECT_EQ("far.host_cxt/DepthRTC1.rtc", p.options.targets[0].component);
  EXPECT_EQ("pointCloud", p.options.targets[0].port);

  EXPECT_TRUE(quillon::parseWatchArguments({"CameraRTC0:image", "--help"}, "pc").help);

  // Each target may name its own naming service, rtshell's way.
  p = quillon::parseWatchArguments({"/lab:2810/pc.host_cxt/CameraRTC0.rtc:image", "Seq0.rtc:out", "--count=2"}, "pc");
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(2, p.options.count);
  ASSERT_EQ(2u, p.options.targets.size());
  // The segment between the first two slashes becomes the target's own naming service, so the
  // colon in lab:2810 must not be taken for the one before the port.
  EXPECT_EQ("lab:2810", p.options.targets[0].nameServer);
  EXPECT_EQ("pc.host_cxt/CameraRTC0.rtc", p.options.targets[0].path);
  // Empty because this target names no service of its own; the one before it must not carry over.
  EXPECT_EQ("", p.options.targets[1].nameServer);
  EXPECT_EQ("Seq0.rtc", p.options.targets[1].path);
}

TEST(WatchOptions, RefusesBadValuesInPlainWords) {
  // Rows with a bad --every or --cloud-colours value also pass --save, so that the value is what
  // gets refused. Without --save even "bgr", the default, is refused: giving the option counts,
  // not its value.
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"CameraRTC0"}, "not COMPONENT:PORT: CameraRTC0"},
      {{":image"}, "not COMPONENT:PORT: :image"},
      {{"CameraRTC0:"}, "not COMPONENT:PORT: CameraRTC0:"},
      {{}, "no COMPONENT:PORT given"},
      {{"--every", "0", "--save", "d", "A:b"}, "--every takes a whole number from 1, not '0'"},
      {{"--every", "2.5", "--save", "d", "A:b"}, "--every takes a whole number from 1, not '2.5'"},
      {{"--count", "-1", "A:b"}, "--count takes a whole number of samples, not '-1'"},
      {{"--seconds", "soon", "A:b"}, "--seconds takes seconds above 0, not 'soon'"},
      {{"--seconds", "0", "A:b"}, "--seconds takes seconds above 0, not '0'"},
      {{"--cloud-colours", "grb", "--save", "d", "A:b"}, "--cloud-colours takes bgr or rgb, not 'grb'"},
      {{"--every", "5", "A:b"}, "--every and --cloud-colours go with --save"},
      {{"--cloud-colours", "bgr", "A:b"}, "--every and --cloud-colours go with --save"},
      {{"A:b", "--save"}, "--save needs a value"},
      {{"--save", "", "A:b"}, "--save needs a value"},
      {{"--fast", "A:b"}, "unknown option --fast"},
      {{"A:b", "--fast"}, "unknown option --fast"},
      {{"/ns:2809/pc.host_cxt/A.rtc"}, "not COMPONENT:PORT: /ns:2809/pc.host_cxt/A.rtc"},
  };
  for (const auto& c : cases) {
    const quillon::WatchParse p = quillon::parseWatchArguments(c.args, "pc");
    // EXPECT lets the remaining rows run after a failure, and the expected message tells which row
    // failed.
    EXPECT_FALSE(p.ok) << c.error;
    // Compares the whole text, so any rewording of a message must be made here too.
    EXPECT_EQ(c.error, p.error);
  }
}

}  // namespace

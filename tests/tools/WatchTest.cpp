// quillon-watch against the example scene: one line per sample in each data
// type's own form, and plain words for what it cannot watch.
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/ArmSimulation.h"

namespace {

std::string localHostname() {
  char name[256] = {0};
  gethostname(name, sizeof(name) - 1);
  return name;
}

class WatchTest : public ::testing::Test {
 protected:
  qtest::ProcessResult watch(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {qtest::binDir() + "/quillon-watch", "-n", sim_.nameServer()};
    argv.insert(argv.end(), args.begin(), args.end());
    return qtest::runProcess(argv, "", 60, {"RTC_MANAGER_CONFIG=" + sim_.conf()});
  }
  ttest::ArmSimulation sim_;
};

const char* const kStamp = R"(t=\d+\.\d{9} )";
const char* const kNumber = R"(-?\d+\.\d{4})";

TEST_F(WatchTest, PrintsEachDataTypeInItsOwnForm) {
  std::string why;
  ASSERT_TRUE(sim_.spawnSensors(why)) << why;
  ASSERT_EQ(0, sim_.quillon({"start"}).exitCode);

  const std::string n = kNumber;
  const struct {
    const char* label;
    std::string form;  // the line after "<label>: t=... "
  } ports[] = {
      // The arm stands upright at rest: three joints at zero.
      {"RobotRTC0:currentPosition", R"(\[0\.0000, 0\.0000, 0\.0000\])"},
      {"CameraRTC0:image", R"(64x48 24 bpp bitmap mean BGR=\(\d+, \d+, \d+\))"},
      {"DepthRTC0:pointCloud", R"(\d+ points, nearest \d+\.\d{3}, middle point \()" + n + ", " + n + ", " + n +
                                   R"(\) colour \(\d+, \d+, \d+\))"},
      {"RangeRTC0:range", R"(181 ranges in \[\d+\.\d{3}, \d+\.\d{3}\] m, angles \[-1\.571, 1\.571\] step 0\.0175 rad)"},
      // At rest on the floor: gravity only.
      {"AccelerometerRTC0:accel", R"(acceleration=\(0\.0000, 0\.0000, 9\.8100\))"},
      {"GyroRTC0:gyro", R"(angular velocity=\(0\.0000, 0\.0000, 0\.0000\))"},
  };
  std::vector<std::string> args = {"--seconds", "40", "--count", "3"};
  for (const auto& port : ports) args.push_back(port.label);
  const qtest::ProcessResult watched = watch(args);
  ASSERT_EQ(0, watched.exitCode) << watched.out << watched.err;

  for (const auto& port : ports) {
    SCOPED_TRACE(port.label);
    const std::regex line(std::string("^") + port.label + ": " + kStamp + port.form + "$");
    std::istringstream lines(watched.out);
    std::string text;
    int matching = 0;
    while (std::getline(lines, text)) {
      if (text.compare(0, std::string(port.label).size() + 2, std::string(port.label) + ": ") != 0) continue;
      EXPECT_TRUE(std::regex_match(text, line)) << text;
      ++matching;
    }
    EXPECT_GE(matching, 3) << watched.out;
  }
}

TEST_F(WatchTest, TellsWhatItCannotWatch) {
  ASSERT_EQ(0, sim_.quillon({"spawn", "camera", "ArmCamera"}).exitCode);
  const std::string naming = sim_.nameServer();
  const std::string noNaming = "127.0.0.1:" + std::to_string(qtest::freePort());
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string said;
  } cases[] = {
      {{"NoSuchRTC0:image"}, 1,
       "quillon-watch: no component " + localHostname() + ".host_cxt/NoSuchRTC0.rtc in the naming service at " +
           naming + "\n"},
      {{"CameraRTC0:picture"}, 1,
       "quillon-watch: " + localHostname() + ".host_cxt/CameraRTC0.rtc has no port picture\n"},
      {{"-n", noNaming, "CameraRTC0:image"}, 1, "quillon-watch: no naming service at " + noNaming + "\n"},
      {{"CameraRTC0"}, 2, "quillon-watch: not COMPONENT:PORT: CameraRTC0\n"},
      {{}, 2, "usage: quillon-watch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), {"--seconds", "5"});
    const qtest::ProcessResult watched = watch(args);
    EXPECT_EQ(c.exitCode, watched.exitCode) << watched.err;
    EXPECT_NE(std::string::npos, watched.err.find(c.said)) << watched.err;
    EXPECT_EQ("", watched.out);
  }
}

}  // namespace

// quillon-watch against the example scene: one line per sample in each data
// type's own form, the files --save leaves read back and held to those
// lines, and plain words for what it cannot watch.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/ArmSimulation.h"
#include "tests/tools/Pictures.h"
#include "tests/tools/SnapshotFiles.h"

namespace {

// The watch's own lines of its standard error, without omniORB's log lines:
// a real 1.1.2 peer sometimes makes omniORB report a garbled message on the
// watch's endpoint (not traced yet), which is not the watch's output.
std::string watchLines(const std::string& err) {
  std::string own;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);)
    if (line.compare(0, 8, "omniORB:") != 0) own += line + "\n";
  return own;
}

// The buffer starts zeroed and one byte is held back from gethostname, so the text ends in a null
// even if a long name is cut off.
std::string localHostname() {
  char name[256] = {0};
  gethostname(name, sizeof(name) - 1);
  return name;
}

// GoogleTest builds a new fixture for each test, so each one gets its own simulation and naming
// service, and no component registered by one test is seen by another.
class WatchTest : public ::testing::Test {
 protected:
  // The simulation's naming service goes in front of the test's own arguments. A test may
  // therefore pass a second -n, which has to win over this one; TellsWhatItCannotWatch relies on
  // that to reach an address with no service.
  qtest::ProcessResult watch(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {qtest::binDir() + "/quillon-watch", "-n", sim_.nameServer()};
    argv.insert(argv.end(), args.begin(), args.end());
    return qtest::runProcess(argv, "", 60, {"RTC_MANAGER_CONFIG=" + sim_.conf()});
  }
  ttest::ArmSimulation sim_;
};

// Nine decimals, then the space that parts the time from the sample's text. The space belongs to
// this pattern, so the forms below start directly with their own text.
const char* const kStamp = R"(t=\d+\.\d{9} )";
const char* const kNumber = R"(-?\d+\.\d{4})";

TEST_F(WatchTest, PrintsEachDataTypeInItsOwnForm) {
  std::string why;
  ASSERT_TRUE(sim_.spawnSensors(why)) << why;
  ASSERT_EQ(0, sim_.quillon({"start"}).exitCode);

  // A std::string, because raw literals and a const char* cannot be joined with + among
  // themselves.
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
  // The count asks for three samples, which is also the least number of lines each port must show
  // below.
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
      // The two extra characters are the ": " after the label. Lines of the other ports are passed
      // over here, while any line that does carry this label has to match the whole form.
      if (text.compare(0, std::string(port.label).size() + 2, std::string(port.label) + ": ") != 0) continue;
      EXPECT_TRUE(std::regex_match(text, line)) << text;
      ++matching;
    }
    EXPECT_GE(matching, 3) << watched.out;
  }
}

// The printed lines of one port: the time text after "t=" and the rest.
std::vector<std::pair<std::string, std::string>> linesOf(const std::string& out, const std::string& label) {
  std::vector<std::pair<std::string, std::string>> lines;
  std::istringstream in(out);
  std::string text;
  const std::string head = label + ": t=";
  while (std::getline(in, text)) {
    if (text.compare(0, head.size(), head) != 0) continue;
    // For "RangeRTC0:range: t=12.050000000 181 ranges" the search starts after "t=", so the pair
    // is "12.050000000" and "181 ranges".
    const std::string::size_type space = text.find(' ', head.size());
    lines.emplace_back(text.substr(head.size(), space - head.size()), text.substr(space + 1));
  }
  return lines;
}

// "000012.050000000" in file names for "12.050000000" in lines.
std::string fileTime(const std::string& time) {
  // The whole seconds are padded to six digits: with the dot at index 2, four zeros go in front.
  // The min keeps the unsigned subtraction from wrapping when there are more than six digits.
  const std::string::size_type dot = time.find('.');
  return std::string(6 - std::min<std::size_t>(6, dot), '0') + time;
}

// Reads every number in order, taking a hyphen directly before a digit as its sign: "[-1.571,
// 1.571]" gives -1.571 and 1.571. Digits inside words count too, so a caller must cut off text
// such as "64x48 24 bpp" first.
std::vector<double> numbersIn(const std::string& text) {
  std::vector<double> numbers;
  static const std::regex number(R"(-?\d+(\.\d+)?)");
  for (std::sregex_iterator it(text.begin(), text.end(), number), end; it != end; ++it)
    numbers.push_back(std::strtod(it->str().c_str(), nullptr));
  return numbers;
}

TEST_F(WatchTest, SavesOneSampleInNAsFilesThatHoldWhatItPrinted) {
  std::string why;
  ASSERT_TRUE(sim_.spawnSensors(why)) << why;
  ASSERT_EQ(0, sim_.quillon({"start"}).exitCode);
  qtest::TempDir dir;
  const std::string folder = dir.file("snapshots");
  const qtest::ProcessResult watched =
      watch({"--seconds", "40", "--count", "5", "--save", folder, "--every", "2", "CameraRTC0:image",
             "DepthRTC0:pointCloud", "RangeRTC0:range", "RobotRTC0:currentPosition", "AccelerometerRTC0:accel"});
  ASSERT_EQ(0, watched.exitCode) << watched.out << watched.err;
  EXPECT_EQ("", watchLines(watched.err)) << watched.err;
  const std::vector<std::string> files = ttest::filesIn(folder);

  // Pictures: one in two, each with the mean colour its line printed.
  const auto images = linesOf(watched.out, "CameraRTC0:image");
  ASSERT_GE(images.size(), 5u) << watched.out;
  size_t pictures = 0;
  for (size_t k = 0; k < images.size(); k += 2, ++pictures) {
    SCOPED_TRACE(images[k].first);
    const ttest::Decoded png =
        ttest::readPngFile(folder + "/CameraRTC0-image-" + fileTime(images[k].first) + ".png");
    ASSERT_TRUE(png.ok);
    ASSERT_EQ(64u, png.width);
    ASSERT_EQ(48u, png.height);
    double sum[3] = {0, 0, 0};
    for (size_t i = 0; i < png.rgb.size(); ++i) sum[i % 3] += png.rgb[i];
    const std::vector<double> bgr = numbersIn(images[k].second.substr(images[k].second.find("BGR=")));
    ASSERT_EQ(3u, bgr.size()) << images[k].second;
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(bgr[static_cast<size_t>(2 - c)], sum[c] / (64 * 48), 0.5) << c;
  }
  EXPECT_EQ(pictures, static_cast<size_t>(std::count_if(files.begin(), files.end(), [](const std::string& f) {
              return f.compare(0, 17, "CameraRTC0-image-") == 0;
            })));

  // Clouds: the middle point where its line put it, red from the struct's b.
  const auto clouds = linesOf(watched.out, "DepthRTC0:pointCloud");
  ASSERT_GE(clouds.size(), 5u);
  for (size_t k = 0; k < clouds.size(); k += 2) {
    SCOPED_TRACE(clouds[k].first);
    const ttest::Ply ply = ttest::readPly(
        ttest::readFile(folder + "/DepthRTC0-pointCloud-" + fileTime(clouds[k].first) + ".ply"));
    ASSERT_TRUE(ply.ok) << ply.error;
    // "<n> points, nearest d, middle point (x, y, z) colour (r, g, b)"
    const std::vector<double> said = numbersIn(clouds[k].second);
    ASSERT_EQ(8u, said.size()) << clouds[k].second;
    ASSERT_EQ(32u * 24u, ply.vertices.size());
    EXPECT_EQ(said[0], ply.vertices.size());
    const std::map<std::string, double>& middle = ply.vertices[ply.vertices.size() / 2];
    EXPECT_NEAR(said[2], middle.at("x"), 1e-4);
    EXPECT_NEAR(said[3], middle.at("y"), 1e-4);
    EXPECT_NEAR(said[4], middle.at("z"), 1e-4);
    EXPECT_EQ(said[7], middle.at("red"));
    EXPECT_EQ(said[6], middle.at("green"));
    EXPECT_EQ(said[5], middle.at("blue"));
  }

  // Scans: every reading, within the bounds the line printed.
  const auto scans = linesOf(watched.out, "RangeRTC0:range");
  ASSERT_GE(scans.size(), 5u);
  for (size_t k = 0; k < scans.size(); k += 2) {
    SCOPED_TRACE(scans[k].first);
    const auto rows =
        ttest::csvRows(ttest::readFile(folder + "/RangeRTC0-range-" + fileTime(scans[k].first) + ".csv"));
    ASSERT_EQ(182u, rows.size());
    EXPECT_EQ(std::vector<std::string>({"time", "angle", "range"}), rows[0]);
    double lo = INFINITY, hi = -INFINITY;
    for (size_t r = 1; r < rows.size(); ++r) {
      ASSERT_EQ(3u, rows[r].size());
      EXPECT_EQ(scans[k].first, rows[r][0]);
      lo = std::min(lo, std::strtod(rows[r][2].c_str(), nullptr));
      hi = std::max(hi, std::strtod(rows[r][2].c_str(), nullptr));
    }
    EXPECT_NEAR(-1.5708, std::strtod(rows[1][1].c_str(), nullptr), 1e-3);
    const std::vector<double> said = numbersIn(scans[k].second);
    EXPECT_NEAR(said[1], lo, 5e-4);
    EXPECT_NEAR(said[2], hi, 5e-4);
  }

  // Numbers: one file for the run, a row for one sample in two.
  const struct {
    const char* label;
    const char* prefix;
    std::vector<std::string> header;
  } series[] = {
      {"RobotRTC0:currentPosition", "RobotRTC0-currentPosition-", {"time", "value0", "value1", "value2"}},
      {"AccelerometerRTC0:accel", "AccelerometerRTC0-accel-", {"time", "ax", "ay", "az"}},
  };
  for (const auto& s : series) {
    SCOPED_TRACE(s.label);
    const auto lines = linesOf(watched.out, s.label);
    ASSERT_GE(lines.size(), 5u);
    const auto rows = ttest::csvRows(ttest::readFile(folder + "/" + s.prefix + fileTime(lines[0].first) + ".csv"));
    ASSERT_EQ(1 + (lines.size() + 1) / 2, rows.size());
    EXPECT_EQ(s.header, rows[0]);
    for (size_t k = 0; k < lines.size(); k += 2) {
      const std::vector<std::string>& row = rows[1 + k / 2];
      EXPECT_EQ(lines[k].first, row[0]);
      const std::vector<double> said = numbersIn(lines[k].second);
      ASSERT_EQ(said.size() + 1, row.size()) << lines[k].second;
      for (size_t v = 0; v < said.size(); ++v) EXPECT_NEAR(said[v], std::strtod(row[v + 1].c_str(), nullptr), 1e-4);
    }
  }
  EXPECT_EQ(pictures + (clouds.size() + 1) / 2 + (scans.size() + 1) / 2 + 2, files.size())
      << "nothing else in the folder";
}

// Started before the run, so that its first samples come together: --count
// reads no more than it was asked for, and times read as the steps make them.
TEST_F(WatchTest, CountsExactlyAndShowsTimesAsTheStepsMakeThem) {
  std::string why;
  ASSERT_TRUE(sim_.spawnSensors(why)) << why;
  qtest::TempDir dir;
  const std::string folder = dir.file("snapshots");
  qtest::BackgroundProcess watcher({qtest::binDir() + "/quillon-watch", "-n", sim_.nameServer(), "--seconds", "40",
                                    "--count", "1", "--save", folder, "RobotRTC0:currentPosition", "CameraRTC0:image",
                                    "RangeRTC0:range"},
                                   {"RTC_MANAGER_CONFIG=" + sim_.conf()});
  bool connected = false;
  for (int i = 0; i < 200 && !connected; ++i) {
    const qtest::ProcessResult ports = sim_.quillon({"ports", "RangeRTC0"});
    connected = ports.out.find("1 connection") != std::string::npos;
    if (!connected) usleep(50000);
  }
  ASSERT_TRUE(connected) << watcher.err();
  ASSERT_EQ(0, sim_.quillon({"start"}).exitCode);
  ASSERT_EQ(0, watcher.wait(60)) << watcher.err();
  const std::string out = watcher.out();
  EXPECT_EQ(3, qtest::countOf(out, "\n")) << out;
  const std::regex stepTime(R"(\d+\.\d{2}0{7})");
  for (const char* label : {"RobotRTC0:currentPosition", "CameraRTC0:image", "RangeRTC0:range"}) {
    const auto lines = linesOf(out, label);
    ASSERT_EQ(1u, lines.size()) << label << "\n" << out;
    EXPECT_TRUE(std::regex_match(lines[0].first, stepTime)) << lines[0].first;
  }
  const std::vector<std::string> files = ttest::filesIn(folder);
  ASSERT_EQ(3u, files.size());
  for (const std::string& file : files) {
    EXPECT_TRUE(std::regex_search(file, std::regex(R"(-\d{6}\.\d{2}0{7}\.(png|csv)$)"))) << file;
    if (file.find(".csv") == std::string::npos) continue;
    const auto rows = ttest::csvRows(ttest::readFile(folder + "/" + file));
    ASSERT_GE(rows.size(), 2u) << file;
    for (size_t r = 1; r < rows.size(); ++r) EXPECT_TRUE(std::regex_match(rows[r][0], stepTime)) << rows[r][0];
  }
}

// A component that is not active writes nothing: the watch says so at its
// end, and a count it did not reach is a failure.
TEST_F(WatchTest, SaysWhichPortsGaveNothing) {
  ASSERT_EQ(0, sim_.quillon({"spawn", "camera", "ArmCamera"}).exitCode);
  const std::string none =
      "quillon-watch: no sample from CameraRTC0:image in 1 s (a component writes none while it is not active; "
      "`quillon list` shows its state)\n";
  qtest::ProcessResult watched = watch({"--seconds", "1", "CameraRTC0:image"});
  EXPECT_EQ(0, watched.exitCode) << watched.err;
  EXPECT_EQ(none, watched.err);
  EXPECT_EQ("", watched.out);
  watched = watch({"--seconds", "1", "--count", "2", "CameraRTC0:image"});
  EXPECT_EQ(1, watched.exitCode) << watched.err;
  EXPECT_EQ(none, watched.err);
}

// Writes that fail (here beyond a file-size limit, as on a full disk) end
// the watch with one line and exit 1, and leave no partial file behind.
TEST_F(WatchTest, AFailedSaveEndsTheWatchWithoutPartialFiles) {
  ASSERT_EQ(0, sim_.quillon({"spawn", "depth", "ArmDepth"}).exitCode);
  ASSERT_EQ(0, sim_.quillon({"start"}).exitCode);
  qtest::TempDir dir;
  const std::string folder = dir.file("snapshots");
  // A cloud takes tens of KiB. bash counts -f in KiB; the signal ignored, the writes fail with EFBIG.
  const qtest::ProcessResult watched = qtest::runProcess(
      {"/bin/bash", "-c", "trap '' XFSZ; ulimit -f 4; exec \"$0\" \"$@\"", qtest::binDir() + "/quillon-watch", "-n",
       sim_.nameServer(), "--seconds", "20", "--save", folder, "DepthRTC0:pointCloud"},
      "", 60, {"RTC_MANAGER_CONFIG=" + sim_.conf()});
  EXPECT_EQ(1, watched.exitCode) << watched.err;
  EXPECT_FALSE(watched.timedOut);
  const std::regex said("quillon-watch: cannot write " + folder +
                        R"(/DepthRTC0-pointCloud-\d{6}\.\d{9}\.ply: File too large; saving stopped\n)");
  EXPECT_TRUE(std::regex_match(watchLines(watched.err), said)) << watched.err;
  EXPECT_EQ(std::vector<std::string>(), ttest::filesIn(folder));
}

TEST_F(WatchTest, TellsWhatItCannotWatch) {
  ASSERT_EQ(0, sim_.quillon({"spawn", "camera", "ArmCamera"}).exitCode);
  ASSERT_EQ(0, sim_.quillon({"spawn", "robot", "Arm"}).exitCode);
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
       "quillon-watch: " + localHostname() + ".host_cxt/CameraRTC0.rtc has no port picture; its ports: image\n"},
      // Exit 3 as for every tool, for its own naming service or one an rtshell path names.
      {{"-n", noNaming, "CameraRTC0:image"}, 3, "quillon-watch: no naming service at " + noNaming + "\n"},
      {{"/" + noNaming + "/" + localHostname() + ".host_cxt/CameraRTC0.rtc:image"}, 3,
       "quillon-watch: no naming service at " + noNaming + "\n"},
      {{"RobotRTC0:targetPosition"}, 1,
       "quillon-watch: RobotRTC0:targetPosition is an input port (in, IDL:RTC/TimedDoubleSeq:1.0): quillon-watch "
       "shows output ports; `quillon ports RobotRTC0` lists them\n"},
      {{"DEDIRED0:simulatorPort"}, 1, "quillon-watch: DEDIRED0:simulatorPort is a service port, which carries no samples\n"},
      {{"CameraRTC0"}, 2, "quillon-watch: not COMPONENT:PORT: CameraRTC0\nTry 'quillon-watch --help' for more.\n"},
      {{"--save", "/proc/version/snapshots", "CameraRTC0:image"}, 1,
       "quillon-watch: cannot save: cannot make /proc/version/snapshots: Not a directory\n"},
      {{"--bogus", "CameraRTC0:image"}, 2, "quillon-watch: unknown option --bogus\nTry 'quillon-watch --help' for more.\n"},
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

// Snapshot files: their names, clouds read back as PLY by a reader of the
// test's own, scans and numeric rows as CSV; then the saver in a folder:
// one sample in N, a CSV per run, files never overwritten, pictures read
// back by libpng.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"
#include "tests/tools/Pictures.h"
#include "tests/tools/SnapshotFiles.h"
#include "tools/watch/SnapshotSaver.h"
#include "components/TimeStamp.h"
#include "tools/watch/Snapshots.h"

namespace {

RTC::Time at(CORBA::ULong sec, CORBA::ULong nsec) {
  RTC::Time tm;
  tm.sec = sec;
  tm.nsec = nsec;
  return tm;
}

TEST(SnapshotNames, ComponentPortAndTimeThatSortWithinAPort) {
  // Nanoseconds are padded to nine digits. Without the padding 12 s and 50000000 ns would read as
  // 12.5 instead of 12.05.
  EXPECT_EQ("12.050000000", quillon::timeText(at(12, 50000000)));
  EXPECT_EQ("0.000000001", quillon::timeText(at(0, 1)));
  const struct {
    const char* component;
    const char* instance;
  } names[] = {{"CameraRTC0", "CameraRTC0"},
               {"pc.host_cxt/CameraRTC0.rtc", "CameraRTC0"},
               {"a/b/Odd.rtc.rtc", "Odd.rtc"},
               {"Plain.rtcx", "Plain.rtcx"}};
  // The instance is what follows the last slash, less one ".rtc" at the end. "Odd.rtc.rtc" keeps
  // its first ".rtc", and ".rtcx" is no such ending.
  for (const auto& n : names) EXPECT_EQ(n.instance, quillon::instanceName(n.component)) << n.component;
  // In file names the seconds are padded to six digits as well, which timeText alone does not do.
  EXPECT_EQ("CameraRTC0-image-000012.050000000.png",
            quillon::snapshotName("CameraRTC0", "image", at(12, 50000000), "png"));
  // Seven digits of seconds are written in full; the padding is a minimum width and cuts nothing
  // off.
  EXPECT_EQ("R-p-1234567.000000000.csv", quillon::snapshotName("R", "p", at(1234567, 0), "csv"));
  // Names of later samples sort after earlier ones.
  const RTC::Time times[] = {at(0, 50000000), at(1, 0), at(9, 999999999), at(10, 0), at(100, 5)};
  for (size_t i = 1; i < sizeof times / sizeof times[0]; ++i)
    EXPECT_LT(quillon::snapshotName("D", "pointCloud", times[i - 1], "ply"),
              quillon::snapshotName("D", "pointCloud", times[i], "ply"));
}

// The host's time is its step count times a float step, held as a float;
// the plug-in's stamp of it carries float digits (1.049999952) that the
// tools show as the time the steps make (1.050000000).
TEST(SnapshotNames, SimulatedTimesAsTheStepsMakeThem) {
  const struct {
    float step;
    // The step as a whole number, so that the expected text comes from integer arithmetic and
    // carries no rounding of its own.
    unsigned hundredths;  // of a second, per step
  } steps[] = {{0.05f, 5}, {0.01f, 1}, {0.1f, 10}};
  for (const auto& s : steps) {
    for (unsigned n = 0; n <= 20000; ++n) {
      // Multiplied as double and rounded to float once at the end. Adding the step up in float
      // would gather a different error and give other digits.
      const float t = static_cast<float>(static_cast<double>(n) * static_cast<double>(s.step));
      const quillon::SimTime made = quillon::timeStampFromSimulationTime(t);
      // For step 0.05 and n = 21 this is 105, which gives 1 second and 5 * 10000000 = 50000000 ns,
      // so "1.050000000". The largest value, 20000 * 10, fits easily.
      const unsigned hundredths = n * s.hundredths;
      char expected[32];
      std::snprintf(expected, sizeof expected, "%u.%09u", hundredths / 100, (hundredths % 100) * 10000000u);
      // An assertion, so the first mismatch ends the test instead of up to 60003 of them being
      // reported.
      ASSERT_EQ(expected, quillon::timeText(at(made.sec, made.nsec))) << "step " << s.step << " n " << n;
    }
  }
  const quillon::SimTime made = quillon::timeStampFromSimulationTime(1.05f);
  EXPECT_EQ(1u, made.sec);
  // The float nearest to 1.05 is about 1.0499999523, and cutting that to whole nanoseconds leaves
  // 49999952. The stamp keeps those digits; the rounding to 1.05 happens when text is made of it.
  EXPECT_EQ(49999952u, made.nsec) << "the artefact shown otherwise";
  EXPECT_EQ("CameraRTC0-image-000001.050000000.png",
            quillon::snapshotName("CameraRTC0", "image", at(made.sec, made.nsec), "png"));
  // Stamps of other clocks are shown as they are.
  EXPECT_EQ("1700000000.123456789", quillon::timeText(at(1700000000, 123456789)));
  // This is the stamp of the float nearest to 2.05, so it is shown as 2.05. Floats between 2 and 4
  // lie about 238 ns apart, so the stamp one nanosecond later belongs to none of them and stays as
  // it is.
  EXPECT_EQ("2.050000000", quillon::timeText(at(2, 49999952)));
  EXPECT_EQ("2.049999953", quillon::timeText(at(2, 49999953))) << "no float's stamp";
}

TEST(CsvNumber, ShortestTextThatReadsBackTheSame) {
  const double values[] = {0.0, 1.0, -0.25, 0.1, 1.0 / 3.0, 9.81, 1e-300, 123456789.125, -2.5e10};
  for (double v : values) {
    const std::string text = quillon::csvNumber(v);
    // Exact equality is meant here: the text has to give back the very same double, not one close
    // to it.
    EXPECT_EQ(v, std::strtod(text.c_str(), nullptr)) << text;
  }
  // Reading back alone would also allow "0.10000000000000001"; these fixed texts check that the
  // shortest form is chosen.
  EXPECT_EQ("0.1", quillon::csvNumber(0.1));
  EXPECT_EQ("9.81", quillon::csvNumber(9.81));
  EXPECT_EQ("-0.25", quillon::csvNumber(-0.25));
  EXPECT_EQ("inf", quillon::csvNumber(std::numeric_limits<double>::infinity()));
}

RTC::PointCloud cloud(const std::vector<std::vector<double>>& points) {
  RTC::PointCloud c = ttest::pointCloud(points);
  // The fixed stamp of 3.25 s comes back in the PLY comments and in the name of the cloud file
  // further down.
  c.tm = at(3, 250000000);
  return c;
}

TEST(PlyCloud, EveryPointWithRedGreenBlueAsTheHeaderDeclares) {
  // Each point is x, y, z, r, g, b. The coordinates are sums of powers of two, so they survive the
  // float columns unchanged and can be compared exactly. The third point holds colours outside a
  // byte: -4 becomes 0, 300 becomes 255, and 254.9 is cut to 254, not rounded.
  const RTC::PointCloud c =
      cloud({{1.5, -2.25, 3.0, 10, 20, 30}, {0, 0, 0, 0, 0, 0}, {0.5, 0.25, -0.125, -4, 300, 254.9}});
  const struct {
    quillon::ColourOrder order;
    // The expected column for the three points in turn. With r = 10 and b = 30 in the first point,
    // BlueGreenRed gives red 30 and blue 10, and RedGreenBlue the reverse. Green stays in place
    // either way, so it has no entry here.
    double red[3];
    double blue[3];
  } orders[] = {
      // The plug-in's depth component: r holds blue, b red.
      {quillon::ColourOrder::BlueGreenRed, {30, 0, 254}, {10, 0, 0}},
      {quillon::ColourOrder::RedGreenBlue, {10, 0, 0}, {30, 0, 254}},
  };
  for (const auto& o : orders) {
    std::string bytes;
    quillon::plyCloud(c, o.order, "DepthRTC0.pointCloud t=3.250000000", bytes);
    const ttest::Ply ply = ttest::readPly(bytes);
    ASSERT_TRUE(ply.ok) << ply.error;
    EXPECT_EQ("binary_little_endian 1.0", ply.format);
    ASSERT_EQ(2u, ply.comments.size());
    EXPECT_EQ("DepthRTC0.pointCloud t=3.250000000", ply.comments[0]);
    // The second comment is added by plyCloud itself. It is compared as a prefix, so it may say
    // more after these words.
    EXPECT_EQ(0u, ply.comments[1].find("frame of DepthRTC clouds: x along the sensor's view, y to the right and z up "
                                       "in its picture (left-handed); distances in depth-buffer units"))
        << ply.comments[1];
    EXPECT_EQ(std::vector<std::string>({"float x", "float y", "float z", "uchar red", "uchar green", "uchar blue"}),
              ply.properties);
    ASSERT_EQ(3u, ply.vertices.size());
    EXPECT_EQ(1.5, ply.vertices[0].at("x"));
    EXPECT_EQ(-2.25, ply.vertices[0].at("y"));
    EXPECT_EQ(3.0, ply.vertices[0].at("z"));
    EXPECT_EQ(-0.125, ply.vertices[2].at("z"));
    EXPECT_EQ(20, ply.vertices[0].at("green"));
    EXPECT_EQ(255, ply.vertices[2].at("green"));
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(o.red[i], ply.vertices[static_cast<size_t>(i)].at("red")) << i;
      EXPECT_EQ(o.blue[i], ply.vertices[static_cast<size_t>(i)].at("blue")) << i;
    }
  }
  // An empty cloud is a valid file of no vertices.
  std::string bytes;
  quillon::plyCloud(RTC::PointCloud(), quillon::ColourOrder::BlueGreenRed, "none", bytes);
  const ttest::Ply empty = ttest::readPly(bytes);
  EXPECT_TRUE(empty.ok) << empty.error;
  EXPECT_TRUE(empty.vertices.empty());
}

TEST(ScanCsv, EveryReadingWithItsBearingAndTheTime) {
  RTC::RangeData scan;
  scan.tm = at(2, 500000000);
  scan.config.minAngle = -0.5;
  scan.config.angularRes = 0.25;
  // A reading of zero and an infinite one are among the values, since neither may be dropped: the
  // row number has to keep matching the bearing.
  const double readings[] = {1.0, 0.0, std::numeric_limits<double>::infinity(), 2.5};
  scan.ranges.length(4);
  for (CORBA::ULong i = 0; i < 4; ++i) scan.ranges[i] = readings[i];
  std::string text;
  quillon::scanCsv(scan, text);
  // The bearing of reading i is minAngle + i * angularRes, so the third is -0.5 + 2 * 0.25 = 0.
  // The stamp of the scan is repeated in each row.
  EXPECT_EQ("time,angle,range\n"
            "2.500000000,-0.5,1\n"
            "2.500000000,-0.25,0\n"
            "2.500000000,0,inf\n"
            "2.500000000,0.25,2.5\n",
            text);
}

TEST(SeriesCsv, HeadersByTypeAndRowsOfTimeAndValues) {
  // Without names the columns are numbered from value0 up to the given width; a width of 0 leaves
  // the time alone.
  EXPECT_EQ("time,value0,value1,value2\n", quillon::seriesCsvHeader({}, 3));
  EXPECT_EQ("time\n", quillon::seriesCsvHeader({}, 0));
  EXPECT_EQ("time,ax,ay,az\n", quillon::seriesCsvHeader({"ax", "ay", "az"}, 3));
  // Text already in the string has to survive, because rows are appended to it.
  std::string rows = "kept,";
  quillon::appendSeriesCsvRow(at(1, 50000000), {0.1, -2, 1e-9}, rows);
  // A sample without values gives a row of just the time, with no comma after it.
  quillon::appendSeriesCsvRow(at(1, 100000000), {}, rows);
  EXPECT_EQ("kept,1.050000000,0.1,-2,1e-09\n1.100000000\n", rows);
}

// The saver against a folder of its own.
class SaverTest : public ::testing::Test {
 protected:
  // Leaves cloudColours at its default; a test that depends on the colour order sets it
  // afterwards.
  quillon::SnapshotTarget target(const char* component, const char* port, const char* dataType, unsigned every) {
    quillon::SnapshotTarget t;
    t.folder = dir_.path();
    t.component = component;
    t.port = port;
    t.dataType = dataType;
    t.every = every;
    return t;
  }
  qtest::TempDir dir_;
  // A stream cannot be copied, so savers given this one report into the same text. It belongs to
  // the fixture and thus outlives the savers local to a test. An empty string at the end of a test
  // means that no failure was told.
  std::ostringstream problems_;
};

RTC::TimedDoubleSeq joints(CORBA::ULong sec, CORBA::ULong nsec, std::vector<double> values) {
  RTC::TimedDoubleSeq s;
  s.tm = at(sec, nsec);
  s.data.length(static_cast<CORBA::ULong>(values.size()));
  for (CORBA::ULong i = 0; i < s.data.length(); ++i) s.data[i] = values[i];
  return s;
}

TEST_F(SaverTest, PicturesOneInNReadBackByLibpngAndNeverOverwritten) {
  // The component is given as a naming path, while the file names below carry just its instance
  // name.
  quillon::SnapshotSaver saver(target("pc.host_cxt/CameraRTC0.rtc", "image", "IDL:RTC/CameraImage:1.0", 3),
                               problems_);
  // Channel 0 is blue. The values reach at most 120 + 27 + 80 = 227, so they fit a byte, and no
  // two of the 36 are equal. A swapped channel, a flipped row or a shifted pixel therefore shows
  // up as a wrong number.
  const auto bgr = [](int x, int y, int c) { return 60 * c + 9 * x + 40 * y; };
  RTC::CameraImage image = ttest::bitmap(4, 3, 24, bgr);
  for (CORBA::ULong k = 0; k < 7; ++k) {
    // Stamps are 50 ms apart, so samples 0, 3 and 6 carry 0.05, 0.2 and 0.35 s, the times in the
    // expected file names.
    image.tm = at(0, 50000000 * (k + 1));
    saver.visit(image);
  }
  // Samples 0, 3 and 6 of seven.
  EXPECT_EQ(3u, saver.saved());
  const std::vector<std::string> expected = {"CameraRTC0-image-000000.050000000.png",
                                             "CameraRTC0-image-000000.200000000.png",
                                             "CameraRTC0-image-000000.350000000.png"};
  EXPECT_EQ(expected, ttest::filesIn(dir_.path()));
  const ttest::Decoded d = ttest::readPngFile(dir_.file(expected[1]));
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(4u, d.width);
  ASSERT_EQ(3u, d.height);
  // The bitmap was filled blue first and the decoded picture is red first, hence 2 - c. At x = 1,
  // y = 1 red is 60 * 2 + 9 + 40 = 169.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(bgr(x, y, 2 - c), d.rgb[static_cast<size_t>((y * 4 + x) * 3 + c)]) << x << "," << y << " " << c;

  // A second watch of the same run into the same folder adds files beside them.
  quillon::SnapshotSaver again(target("CameraRTC0", "image", "IDL:RTC/CameraImage:1.0", 1), problems_);
  image.tm = at(0, 50000000);
  // The same stamp is visited twice and its plain name is already taken by the first saver. The
  // names go on with -2 and -3, which makes five files with the three from before.
  again.visit(image);
  again.visit(image);
  EXPECT_EQ(5u, ttest::filesIn(dir_.path()).size());
  // Sample 0 had the same pixels and stamp, so both files hold the same bytes, and the first one
  // is seen to be untouched.
  EXPECT_EQ(ttest::readFile(dir_.file(expected[0])),
            ttest::readFile(dir_.file("CameraRTC0-image-000000.050000000-2.png")));
  EXPECT_FALSE(ttest::readFile(dir_.file("CameraRTC0-image-000000.050000000-3.png")).empty());
  EXPECT_EQ("", problems_.str());
}

TEST_F(SaverTest, NumbersGoIntoOneCsvPerRunWithAHeaderForTheirWidth) {
  quillon::SnapshotSaver saver(target("RobotRTC0", "currentPosition", "IDL:RTC/TimedDoubleSeq:1.0", 2), problems_);
  // A run, a second one that starts over at an earlier time, and a width that changes in it.
  const RTC::TimedDoubleSeq samples[] = {
      joints(0, 50000000, {0, 0, 0}), joints(0, 100000000, {9, 9, 9}), joints(0, 150000000, {0.1, 0.2, 0.3}),
      joints(0, 200000000, {9, 9, 9}), joints(0, 50000000, {1, 2, 3}), joints(0, 100000000, {9, 9, 9}),
      joints(0, 150000000, {4, 5}),
  };
  // With one in two, the samples at indexes 0, 2, 4 and 6 are kept, and the rows of nines must not
  // turn up anywhere. Index 4 goes back from 0.15 to 0.05 s and so opens a new file. Index 6 has
  // two values instead of three, which the header of the open file no longer fits, so it opens
  // another.
  for (const auto& s : samples) saver.visit(s);
  EXPECT_EQ(4u, saver.saved());
  const std::vector<std::string> files = ttest::filesIn(dir_.path());
  // The names are sorted as text and '-' comes before '.', so the second run's file stands first.
  // That is why the first run is read from files[1] below.
  ASSERT_EQ(std::vector<std::string>({"RobotRTC0-currentPosition-000000.050000000-2.csv",
                                      "RobotRTC0-currentPosition-000000.050000000.csv",
                                      "RobotRTC0-currentPosition-000000.150000000.csv"}),
            files);
  EXPECT_EQ("time,value0,value1,value2\n0.050000000,0,0,0\n0.150000000,0.1,0.2,0.3\n",
            ttest::readFile(dir_.file(files[1])));
  EXPECT_EQ("time,value0,value1,value2\n0.050000000,1,2,3\n", ttest::readFile(dir_.file(files[0])));
  EXPECT_EQ("time,value0,value1\n0.150000000,4,5\n", ttest::readFile(dir_.file(files[2])));
  EXPECT_EQ("", problems_.str());
}

TEST_F(SaverTest, EachKindOfSampleInItsFile) {
  // Three savers share one folder and one problem stream; their files stay apart because component
  // and port are part of the name.
  quillon::SnapshotSaver gyro(target("GyroRTC0", "gyro", "IDL:RTC/TimedAngularVelocity3D:1.0", 1), problems_);
  RTC::TimedAngularVelocity3D w;
  w.tm = at(1, 0);
  w.data.avx = 0.5;
  w.data.avy = -1;
  w.data.avz = 2;
  gyro.visit(w);

  quillon::SnapshotTarget depth = target("DepthRTC0", "pointCloud", "IDL:RTC/PointCloud:1.0", 1);
  // With this order r stays red, so the point's 200 is expected back in the red column and its 50
  // in the blue one.
  depth.cloudColours = quillon::ColourOrder::RedGreenBlue;
  quillon::SnapshotSaver clouds(depth, problems_);
  clouds.visit(cloud({{1, 2, 3, 200, 100, 50}}));

  quillon::SnapshotSaver scans(target("RangeRTC0", "range", "IDL:RTC/RangeData:1.0", 1), problems_);
  RTC::RangeData scan;
  scan.tm = at(4, 0);
  scan.config.minAngle = 0;
  scan.config.angularRes = 0.5;
  scan.ranges.length(2);
  scan.ranges[0] = 1.25;
  scan.ranges[1] = 3;
  scans.visit(scan);

  // The savers are still alive at this point, so a row has to reach its file during visit and not
  // when the saver is destroyed. The columns are named after the fields of this type instead of
  // value0 onwards.
  EXPECT_EQ("time,avx,avy,avz\n1.000000000,0.5,-1,2\n",
            ttest::readFile(dir_.file("GyroRTC0-gyro-000001.000000000.csv")));
  const ttest::Ply ply = ttest::readPly(ttest::readFile(dir_.file("DepthRTC0-pointCloud-000003.250000000.ply")));
  ASSERT_TRUE(ply.ok) << ply.error;
  ASSERT_EQ(1u, ply.vertices.size());
  EXPECT_EQ(200, ply.vertices[0].at("red"));
  EXPECT_EQ(50, ply.vertices[0].at("blue"));
  ASSERT_EQ(2u, ply.comments.size());
  // The saver makes this text from the component, the port and the sample's time.
  EXPECT_EQ("DepthRTC0.pointCloud t=3.250000000", ply.comments[0]);
  EXPECT_EQ("time,angle,range\n4.000000000,0,1.25\n4.000000000,0.5,3\n",
            ttest::readFile(dir_.file("RangeRTC0-range-000004.000000000.csv")));
  EXPECT_EQ(3u, ttest::filesIn(dir_.path()).size());
  EXPECT_EQ("", problems_.str());
}

TEST_F(SaverTest, TellsAFailureOnceUntilAWriteSucceeds) {
  quillon::SnapshotSaver saver(target("CameraRTC0", "image", "IDL:RTC/CameraImage:1.0", 1), problems_);
  RTC::CameraImage deep = ttest::bitmap(2, 2, 32, [](int, int, int) { return 0; });
  RTC::CameraImage fine = ttest::bitmap(2, 2, 24, [](int, int, int) { return 0; });
  deep.tm = fine.tm = at(0, 0);
  // Three failures in a row produce a single line of text.
  for (int i = 0; i < 3; ++i) saver.visit(deep);
  EXPECT_EQ(1, qtest::countOf(problems_.str(), "\n")) << problems_.str();
  EXPECT_NE(std::string::npos, problems_.str().find("quillon-watch: the picture at t=0.000000000 is not saved: "
                                                    "bitmaps of 32 bits per pixel are not shown"))
      << problems_.str();
  // One picture that is written ends the silence, so the next failure is told again and the total
  // becomes two lines. The count of saved samples rises for this one alone, since failed ones do
  // not count.
  saver.visit(fine);
  saver.visit(deep);
  EXPECT_EQ(2, qtest::countOf(problems_.str(), "\n")) << problems_.str();
  EXPECT_EQ(1u, saver.saved());

  // A folder that went away.
  quillon::SnapshotTarget gone = target("CameraRTC0", "image", "IDL:RTC/CameraImage:1.0", 1);
  // This folder is never made, and the saver does not make it either: creating the folder is left
  // to prepareSnapshotFolder.
  gone.folder = dir_.file("missing");
  std::ostringstream told;
  quillon::SnapshotSaver lost(gone, told);
  lost.visit(fine);
  lost.visit(fine);
  // The whole text is compared, so a second line from the second visit would fail here.
  EXPECT_EQ("quillon-watch: cannot make " + gone.folder +
                "/CameraRTC0-image-000000.000000000.png: No such file or directory\n",
            told.str());
}

TEST(SnapshotFolder, MadeWithItsParentsOrRefusedInPlainWords) {
  qtest::TempDir dir;
  std::string error;
  EXPECT_TRUE(quillon::prepareSnapshotFolder(dir.file("a/b/c"), error)) << error;
  struct stat info;
  EXPECT_EQ(0, stat(dir.file("a/b/c").c_str(), &info));
  // An existing folder counts as success, and so does the same path with a slash at its end, so
  // calling this again does no harm.
  EXPECT_TRUE(quillon::prepareSnapshotFolder(dir.file("a/b/c"), error)) << "an existing folder: " << error;
  EXPECT_TRUE(quillon::prepareSnapshotFolder(dir.file("a/b/c/"), error)) << error;

  // A plain file stands in the way in two cases: as the folder itself, and as a parent of it,
  // where the system's own reason is passed on.
  qtest::writeFile(dir.file("plain"), "x");
  const struct {
    std::string folder;
    std::string error;
  } refused[] = {
      {dir.file("plain"), dir.file("plain") + " is not a folder"},
      {dir.file("plain/below"), "cannot make " + dir.file("plain/below") + ": Not a directory"},
      {"", "no folder named"},
  };
  for (const auto& r : refused) {
    // Cleared first, so that a text left by the row before cannot pass for this row's answer.
    error.clear();
    EXPECT_FALSE(quillon::prepareSnapshotFolder(r.folder, error)) << r.folder;
    EXPECT_EQ(r.error, error);
  }
}

}  // namespace

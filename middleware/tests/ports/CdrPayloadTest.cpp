// The InPortCdr::put payload: plain little-endian CDR of the whole struct,
// aligned from its first byte, as a real OutPort sends it.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>
#include <rtm/CdrBuffer.h>
#include <rtm/DataTypeInfo.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// String members are marshalled with the ORB's native code set: the ORB
// must exist, as it always does in a port.
class OrbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override
  {
    // gtest runs this before the first test, so the ORB exists by the time any test marshals a
    // string. No command line options are passed to it.
    int argc = 0;
    orb_ = CORBA::ORB_init(argc, nullptr);
  }
  void TearDown() override { orb_->destroy(); }

 private:
  CORBA::ORB_var orb_;
};
::testing::Environment* const orbEnvironment =
    ::testing::AddGlobalTestEnvironment(new OrbEnvironment());

// Copies the bytes out, so the result stays valid when the stream is marshalled into again or
// destroyed.
std::vector<unsigned char> bytesOf(const cdrMemoryStream& stream)
{
  const unsigned char* p = static_cast<const unsigned char*>(stream.bufPtr());
  return std::vector<unsigned char>(p, p + stream.bufSize());
}

// Every byte as expected but the padding after a sequence's length at 8,
// which the ORB does not zero.
void expectBytesExceptPadding(const std::vector<unsigned char>& expected, const std::vector<unsigned char>& bytes)
{
  // A failed ASSERT returns from this helper only, not from the calling test. It is needed before
  // the loop, which indexes expected by the length of bytes.
  ASSERT_EQ(expected.size(), bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    // The length ends at 12, but a double must start at a multiple of 8, so the elements begin at
    // 16. An empty sequence ends at 12 and then nothing is skipped.
    if (i >= 12 && i < 16) continue;
    EXPECT_EQ(expected[i], bytes[i]) << "byte " << i;
  }
}

// These values are spelled out again in kVector and in the decoding test, so the three have to
// change together.
RTC::TimedDoubleSeq vectorSample()
{
  RTC::TimedDoubleSeq value;
  value.tm.sec = 1;
  value.tm.nsec = 2;
  value.data.length(2);
  value.data[0] = 1.0;
  value.data[1] = -2.0;
  return value;
}

// TimedDoubleSeq {sec=1, nsec=2, data=[1.0, -2.0]} as a real OutPort sends it.
const unsigned char kVector[32] = {
  0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
  0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf0, 0x3f,
  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xc0,
};

TEST(CdrPayload, TimedDoubleSeqMatchesTheReferenceVectorExceptPadding)
{
  cdrMemoryStream stream;
  // Without a third argument the payload is little-endian, which the comparison with kVector
  // relies on.
  quillon::cdrMarshal(vectorSample(), stream);
  expectBytesExceptPadding(std::vector<unsigned char>(kVector, kVector + sizeof(kVector)), bytesOf(stream));
}

TEST(CdrPayload, ReferenceVectorDecodesToTheSample)
{
  RTC::TimedDoubleSeq value;
  ASSERT_TRUE(quillon::cdrUnmarshal(value, kVector, sizeof(kVector), true));
  EXPECT_EQ(1u, value.tm.sec);
  EXPECT_EQ(2u, value.tm.nsec);
  ASSERT_EQ(2u, value.data.length());
  EXPECT_EQ(1.0, value.data[0]);
  EXPECT_EQ(-2.0, value.data[1]);
}

// The first marshal leaves 16 + 100 * 8 = 816 bytes in the stream. The second must replace them,
// not append to them, so exactly 32 remain.
TEST(CdrPayload, MarshalledStreamIsReusedFromItsStart)
{
  cdrMemoryStream stream;
  RTC::TimedDoubleSeq big = vectorSample();
  big.data.length(100);
  quillon::cdrMarshal(big, stream);
  quillon::cdrMarshal(vectorSample(), stream);
  std::vector<unsigned char> bytes = bytesOf(stream);
  ASSERT_EQ(32u, bytes.size());
  // Compared in two pieces, 0-11 and 16-31, to leave out the padding in between.
  EXPECT_EQ(0, std::memcmp(bytes.data(), kVector, 12));
  EXPECT_EQ(0, std::memcmp(bytes.data() + 16, kVector + 16, 16));
}

TEST(CdrPayload, TruncatedPayloadIsRejected)
{
  RTC::TimedDoubleSeq value;
  // 20 bytes hold the length, which announces two doubles, but only 4 bytes of the first one. 4
  // bytes end after sec, before the sequence is even reached.
  EXPECT_FALSE(quillon::cdrUnmarshal(value, kVector, 20, true));
  EXPECT_FALSE(quillon::cdrUnmarshal(value, kVector, 4, true));
}

TEST(CdrPayload, BigEndianRoundTrip)
{
  cdrMemoryStream stream;
  quillon::cdrMarshal(vectorSample(), stream, false);
  std::vector<unsigned char> bytes = bytesOf(stream);
  ASSERT_EQ(32u, bytes.size());
  EXPECT_EQ(0x01, bytes[3]);  // sec = 1, most significant byte first
  // 1.0 is 0x3ff0000000000000 as a double, so in big-endian order its first byte, at 16, is 0x3f.
  // In kVector the same byte comes last, at 23.
  EXPECT_EQ(0x3f, bytes[16]);
  RTC::TimedDoubleSeq value;
  // The flag must match the order used for marshalling, since it is passed alongside the payload
  // and not read from it.
  ASSERT_TRUE(quillon::cdrUnmarshal(value, bytes.data(), bytes.size(), false));
  EXPECT_EQ(-2.0, value.data[1]);
}

template <class T>
size_t cdrSize(const T& value)
{
  cdrMemoryStream stream;
  quillon::cdrMarshal(value, stream);
  return stream.bufSize();
}

TEST(CdrPayload, StructSizes)
{
  // Sizes do not depend on the values; the fields are set so that nothing
  // uninitialised is marshalled.
  RTC::TimedPose3D pose;
  pose.tm.sec = pose.tm.nsec = 0;
  pose.data.position.x = pose.data.position.y = pose.data.position.z = 0;
  pose.data.orientation.r = pose.data.orientation.p = pose.data.orientation.y = 0;
  // 8 bytes of time and six doubles: 8 + 48 = 56, with no padding because 8 is already aligned.
  EXPECT_EQ(56u, cdrSize(pose));
  RTC::TimedAcceleration3D acc;
  acc.tm.sec = acc.tm.nsec = 0;
  acc.data.ax = acc.data.ay = acc.data.az = 0;
  EXPECT_EQ(32u, cdrSize(acc));
  RTC::TimedAngularVelocity3D gyro;
  gyro.tm.sec = gyro.tm.nsec = 0;
  gyro.data.avx = gyro.data.avy = gyro.data.avz = 0;
  EXPECT_EQ(32u, cdrSize(gyro));
  RTC::TimedDoubleSeq empty;
  // 8 bytes of time and 4 of length. Padding is written only when an aligned element follows, so
  // an empty sequence at the end adds none.
  EXPECT_EQ(12u, cdrSize(empty));
  RTC::PointCloud cloud;
  cloud.points.length(1);
  // 12 bytes up to the length, 4 of padding and one point of six doubles: 16 + 48 = 64.
  EXPECT_EQ(64u, cdrSize(cloud));
  RTC::RangeData range;
  EXPECT_EQ(152u, cdrSize(range));
  range.ranges.length(1);
  range.geometry.elementGeometries.length(1);
  // One range and one element geometry add 80 bytes, 8 and 72. Doubles follow both lengths even
  // when the sequences are empty, so the padding was already counted in the 152.
  EXPECT_EQ(232u, cdrSize(range));
}

TEST(CdrPayload, CameraImageLayout)
{
  RTC::CameraImage image;
  image.tm.sec = 7;
  // The two bytes differ, so the checks at 8 and 10 also show the byte order: 0x0102 starts with
  // 0x02.
  image.width = 0x0102;
  image.height = 0x0304;
  image.bpp = 24;
  // The string member takes ownership of the copy and frees it.
  image.format = CORBA::string_dup("rgb");
  image.fDiv = 1.5;
  image.pixels.length(3);
  image.pixels[0] = 0xaa;
  image.pixels[1] = 0xbb;
  image.pixels[2] = 0xcc;
  cdrMemoryStream stream;
  quillon::cdrMarshal(image, stream);
  std::vector<unsigned char> b = bytesOf(stream);
  // tm 0-7, width @8, height @10, bpp @12, pad, format length @16, "rgb\0"
  // @20-23, fDiv @24, pixels length @32, bytes @36.
  ASSERT_EQ(39u, b.size());
  EXPECT_EQ(0x02, b[8]);
  EXPECT_EQ(0x04, b[10]);
  EXPECT_EQ(24, b[12]);
  // A CDR string's length counts the terminating zero, so "rgb" gives 4. The string then ends at
  // 24, a multiple of 8, and fDiv needs no padding.
  EXPECT_EQ(4, b[16]);
  EXPECT_EQ('r', b[20]);
  EXPECT_EQ(0, b[23]);
  double fDiv;
  // Copied out because the vector's bytes are not a double object. Reading them back this way
  // needs a little-endian host.
  std::memcpy(&fDiv, &b[24], 8);
  EXPECT_EQ(1.5, fDiv);
  EXPECT_EQ(3, b[32]);
  EXPECT_EQ(0xcc, b[38]);
}

// Most fields depend on the index, so points that are swapped, shifted or repeated do not compare
// equal. cloudOf(1) must stay in step with kCloud.
RTC::PointCloud cloudOf(CORBA::ULong points)
{
  RTC::PointCloud cloud;
  cloud.tm.sec = 3;
  cloud.tm.nsec = 4;
  cloud.points.length(points);
  for (CORBA::ULong i = 0; i < points; ++i) {
    RTC::PointCloudPoint& p = cloud.points[i];
    p.point.x = 1.0 + i;
    // For i = 0 this is -2.5 * 0 = -0.0, which is why y in kCloud ends in 0x80.
    p.point.y = -2.5 * i;
    p.point.z = 1e-3 * i;
    p.colour.r = 0.25;
    p.colour.g = 0.5 + i;
    p.colour.b = -0.0;
  }
  return cloud;
}

// The bytes of the IDL compiler's own marshalling, element by element.
std::vector<unsigned char> elementWise(const RTC::PointCloud& cloud, bool littleEndian)
{
  cdrMemoryStream stream;
  // Has to be set before marshalling, because it governs how the values that follow are written.
  stream.setByteSwapFlag(littleEndian);
  // In omniORB's generated code >>= on a stream writes the value into it; <<= reads.
  cloud >>= stream;
  return bytesOf(stream);
}

void expectSameCloud(const RTC::PointCloud& expected, const RTC::PointCloud& value)
{
  EXPECT_EQ(expected.tm.sec, value.tm.sec);
  EXPECT_EQ(expected.tm.nsec, value.tm.nsec);
  ASSERT_EQ(expected.points.length(), value.points.length());
  for (CORBA::ULong i = 0; i < expected.points.length(); ++i) {
    // Compares bit patterns, so a -0.0 that came back as 0.0 is caught, which == on doubles would
    // miss. This works because a point is six doubles with no gaps.
    EXPECT_EQ(0, std::memcmp(&expected.points[i], &value.points[i], sizeof(RTC::PointCloudPoint))) << "point " << i;
  }
}

// PointCloud {sec=3, nsec=4, points=[{1, -0, 0, 0.25, 0.5, -0}]}: the
// length at 8, padding 12-15, then x, y, z, r, g, b.
const unsigned char kCloud[64] = {
  0x03, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,
  0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf0, 0x3f,
  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80,
  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xd0, 0x3f,
  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xe0, 0x3f,
  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80,
};

TEST(CdrPayload, PointCloudMatchesTheReferenceVectorBothWays)
{
  cdrMemoryStream stream;
  quillon::cdrMarshal(cloudOf(1), stream);
  expectBytesExceptPadding(std::vector<unsigned char>(kCloud, kCloud + sizeof(kCloud)), bytesOf(stream));
  RTC::PointCloud value;
  ASSERT_TRUE(quillon::cdrUnmarshal(value, kCloud, sizeof(kCloud), true));
  expectSameCloud(cloudOf(1), value);
}

// The points go as one block on this little-endian host and element by
// element for a big-endian payload: the bytes are the IDL compiler's either
// way, and decode to the same cloud, whatever the cloud decoded into held.
TEST(CdrPayload, PointCloudBytesAreTheElementWiseOnesInEitherByteOrder)
{
  for (bool littleEndian : {true, false}) {
    for (CORBA::ULong points : {0u, 1u, 2u, 7u, 1000u}) {
      SCOPED_TRACE(std::string(littleEndian ? "little" : "big") + "-endian, points " + std::to_string(points));
      const RTC::PointCloud cloud = cloudOf(points);
      cdrMemoryStream stream;
      quillon::cdrMarshal(cloud, stream, littleEndian);
      std::vector<unsigned char> bytes = bytesOf(stream);
      expectBytesExceptPadding(elementWise(cloud, littleEndian), bytes);
      // Decodes once into an empty cloud and once into one that is three points longer, so the
      // decoder has to shrink the sequence as well as grow it.
      for (CORBA::ULong before : {0u, points + 3}) {
        RTC::PointCloud value = cloudOf(before);
        ASSERT_TRUE(quillon::cdrUnmarshal(value, bytes.data(), bytes.size(), littleEndian));
        expectSameCloud(cloud, value);
      }
    }
  }
}

TEST(CdrPayload, TruncatedPointCloudIsRejected)
{
  for (bool littleEndian : {true, false}) {
    cdrMemoryStream stream;
    quillon::cdrMarshal(cloudOf(3), stream, littleEndian);
    std::vector<unsigned char> bytes = bytesOf(stream);
    ASSERT_EQ(16u + 3 * 48, bytes.size());
    // Of 160 bytes: the last byte missing, one whole point where the length says three, one byte
    // of the first point, nothing after the length, and a cut inside the time stamp.
    for (size_t size : {bytes.size() - 1, size_t{16 + 48}, size_t{17}, size_t{12}, size_t{6}}) {
      RTC::PointCloud value;
      EXPECT_FALSE(quillon::cdrUnmarshal(value, bytes.data(), size, littleEndian)) << size << " bytes";
    }
  }
}

TEST(CdrPayload, RepositoryIdsOfDataTypes)
{
  EXPECT_EQ("IDL:RTC/TimedDoubleSeq:1.0", quillon::repositoryId<RTC::TimedDoubleSeq>());
  EXPECT_EQ("IDL:RTC/CameraImage:1.0", quillon::repositoryId<RTC::CameraImage>());
  EXPECT_EQ("IDL:RTC/TimedPose3D:1.0", quillon::repositoryId<RTC::TimedPose3D>());
}

TEST(CdrPayload, EndianSettingUsesTheFirstToken)
{
  struct Case { const char* text; bool ok; bool little; };
  const Case cases[] = {
    {"", true, true},
    {"little", true, true},
    {"little,big", true, true},
    {" Big , little", true, false},
    {"big", true, false},
    {"middle,little", false, true},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected value, so a parser that returns true without setting
    // it fails. For a rejected text only the return value is checked.
    bool little = !c.little;
    EXPECT_EQ(c.ok, quillon::parseCdrEndian(c.text, little)) << c.text;
    if (c.ok) {
      EXPECT_EQ(c.little, little) << c.text;
    }
  }
}

}  // namespace

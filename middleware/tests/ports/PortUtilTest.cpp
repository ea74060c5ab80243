// Property merging and identifiers of the connection protocol.
#include <rtm/RTC.h>
#include <rtm/PortUtil.h>

#include <gtest/gtest.h>

#include <set>

namespace {

// Checks the helpers that merge connector properties into port settings, map buffer results to
// port results and format identifiers, without starting a manager. connectorNV() builds a new list
// on each call, so a test can append to its own without affecting another. The property tests feed
// that list to the merge and lookup helpers; the rest pass literal inputs and compare exact
// outputs.
SDOPackage::NVList connectorNV()
{
  SDOPackage::NVList nv;
  quillon::appendString(nv, "dataport.interface_type", "corba_cdr");
  quillon::appendString(nv, "dataport.buffer.length", "4");
  quillon::appendString(nv, "dataport.inport.buffer.length", "16");
  quillon::appendString(nv, "dataport.outport.buffer.length", "2");
  quillon::appendString(nv, "dataport.subscription_type", "new");
  CORBA::ULong len = nv.length();
  nv.length(len + 1);
  nv[len].name = CORBA::string_dup("dataport.publisher.push_rate");
  nv[len].value <<= CORBA::Double(5.0);  // not a string: ignored
  return nv;
}

// The port's own settings are the base, common "dataport." entries override them, and entries for
// the requested side override both. For buffer.length the port has 1, the common entry 4 and the
// inport entry 16, so the in side gets 16 while the out side gets 2.
TEST(ConnectorProperties, SideSpecificKeysWinOverCommonOnesOverThePortsOwn)
{
  coil::Properties port;
  port.setProperty("buffer.length", "1");
  port.setProperty("buffer.write.full_policy", "block");
  port.setProperty("publisher.push_rate", "7");

  coil::Properties in = quillon::connectorProperties(port, connectorNV(), "inport");
  EXPECT_EQ("16", in.getProperty("buffer.length"));
  EXPECT_EQ("block", in.getProperty("buffer.write.full_policy"));
  EXPECT_EQ("corba_cdr", in.getProperty("interface_type"));
  // The list holds 5.0 as a Double, which the merge skips, so the port's own 7 survives.
  EXPECT_EQ("7", in.getProperty("publisher.push_rate"));

  coil::Properties out = quillon::connectorProperties(port, connectorNV(), "outport");
  EXPECT_EQ("2", out.getProperty("buffer.length"));
  EXPECT_EQ("new", out.getProperty("subscription_type"));

  coil::Properties none = quillon::connectorProperties(port, SDOPackage::NVList(), "inport");
  EXPECT_EQ("1", none.getProperty("buffer.length"));
}

TEST(NVList, StringLookups)
{
  SDOPackage::NVList nv = connectorNV();
  std::string value;
  EXPECT_TRUE(quillon::findString(nv, "dataport.subscription_type", value));
  EXPECT_EQ("new", value);
  EXPECT_FALSE(quillon::findString(nv, "dataport.publisher.push_rate", value));
  EXPECT_FALSE(quillon::findString(nv, "missing", value));
  // The index is zero-based and names match whole, so the bare prefix "dataport" gives -1.
  EXPECT_EQ(1, quillon::findName(nv, "dataport.buffer.length"));
  EXPECT_EQ(-1, quillon::findName(nv, "dataport"));
}

TEST(NVList, DefaultEndianIsAddedOnlyWhenAbsent)
{
  SDOPackage::NVList nv = connectorNV();
  quillon::addDefaultCdrEndian(nv);
  std::string value;
  EXPECT_TRUE(quillon::findString(nv, "dataport.serializer.cdr.endian", value));
  EXPECT_EQ("little,big", value);
  // Taken after the first default went in; the second call on nv must leave this length unchanged.
  const CORBA::ULong length = nv.length();

  SDOPackage::NVList own;
  quillon::appendString(own, "dataport.serializer.cdr.endian", "little");
  quillon::addDefaultCdrEndian(own);
  quillon::addDefaultCdrEndian(nv);
  EXPECT_EQ(length, nv.length());
  ASSERT_EQ(1u, own.length());
  EXPECT_TRUE(quillon::findString(own, "dataport.serializer.cdr.endian", value));
  EXPECT_EQ("little", value);
}

TEST(PortStatus, OfABufferWrite)
{
  using B = RTC::BufferStatus;
  using D = RTC::DataPortStatus;
  const std::pair<B::Enum, D::Enum> cases[] = {
    {B::BUFFER_OK, D::PORT_OK},          {B::BUFFER_FULL, D::BUFFER_FULL},
    {B::TIMEOUT, D::BUFFER_TIMEOUT},     {B::BUFFER_ERROR, D::PORT_ERROR},
    {B::PRECONDITION_NOT_MET, D::PORT_ERROR}, {B::BUFFER_EMPTY, D::UNKNOWN_ERROR},
    {B::NOT_SUPPORTED, D::UNKNOWN_ERROR},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.second, quillon::toPortStatus(c.first)) << c.first;
  }
}

TEST(PortStatus, Names)
{
  using D = RTC::DataPortStatus;
  EXPECT_STREQ("PORT_OK", D::toString(D::PORT_OK));
  EXPECT_STREQ("SEND_FULL", D::toString(D::SEND_FULL));
  EXPECT_STREQ("CONNECTION_LOST", D::toString(D::CONNECTION_LOST));
  EXPECT_STREQ("UNKNOWN_ERROR", D::toString(D::UNKNOWN_ERROR));
  EXPECT_STREQ("UNKNOWN_ERROR", D::toString(static_cast<D::Enum>(99)));
}

TEST(Uuid, FormatIsVersionFourText)
{
  std::string id = quillon::formatUUID(0x0123456789abcdefULL, 0xfedcba9876543210ULL);
  // Version and variant bits overwrite input bits: the c of cdef becomes 4, and the leading f of
  // fedc has its top two bits set to binary 10, giving b.
  EXPECT_EQ("01234567-89ab-4def-bedc-ba9876543210", id);
  std::string zero = quillon::formatUUID(0, 0);
  EXPECT_EQ("00000000-0000-4000-8000-000000000000", zero);
}

TEST(Normalized, TrimsAndLowerCases)
{
  EXPECT_EQ("push", quillon::normalized("  PuSh\t"));
  EXPECT_EQ("", quillon::normalized("   "));
}

}  // namespace

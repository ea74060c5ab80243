// The generated interfaces and data types: repository ids, member orders and
// the CDR layout peers see.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>
#include <rtm/idl/DataPortSkel.h>
#include <rtm/NVUtil.h>

#include <omniORB4/CORBA.h>

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

namespace {

// String marshalling and Any copies need the ORB's code sets and tables.
class OrbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Counts the program name, the option and its value. The closing nullptr is not included.
    int argc = 3;
    // The endpoint names the loopback interface and leaves the port empty, so the ORB picks a free
    // one and parallel test runs do not collide.
    const char* args[] = {"test_mw_idl", "-ORBendPoint", "giop:tcp:127.0.0.1:", nullptr};
    orb_ = CORBA::ORB_init(argc, const_cast<char**>(args));
  }
  // Runs after the last test, so ORB-dependent values inside the tests are gone before the ORB is
  // destroyed.
  void TearDown() override { orb_->destroy(); }

 private:
  CORBA::ORB_var orb_;
};

::testing::Environment* const orbEnvironment =
    ::testing::AddGlobalTestEnvironment(new OrbEnvironment);

// actual is a std::string, so the comparison with the literal is by text and not by pointer.
struct IdCase {
  std::string actual;
  const char* expected;
};

TEST(RepositoryIds, PrefixesDifferPerFile) {
  // The prefix does not follow the module name. In RTC the interfaces and profiles carry omg.org
  // while data types such as Time have none, SDOPackage uses org.omg, and OpenRTM has ids both
  // with and without a prefix. Peers compare these strings when narrowing references and matching
  // types, so a changed prefix breaks interworking even if the code still compiles.
  const IdCase cases[] = {
    {RTC::RTObject::_PD_repoId, "IDL:omg.org/RTC/RTObject:1.0"},
    {RTC::LightweightRTObject::_PD_repoId, "IDL:omg.org/RTC/LightweightRTObject:1.0"},
    {RTC::ComponentAction::_PD_repoId, "IDL:omg.org/RTC/ComponentAction:1.0"},
    {RTC::DataFlowComponent::_PD_repoId, "IDL:omg.org/RTC/DataFlowComponent:1.0"},
    {RTC::DataFlowComponentAction::_PD_repoId, "IDL:omg.org/RTC/DataFlowComponentAction:1.0"},
    {RTC::ExecutionContext::_PD_repoId, "IDL:omg.org/RTC/ExecutionContext:1.0"},
    {RTC::ExecutionContextService::_PD_repoId, "IDL:omg.org/RTC/ExecutionContextService:1.0"},
    {RTC::PortService::_PD_repoId, "IDL:omg.org/RTC/PortService:1.0"},
    {RTC::_tc_ReturnCode_t->id(), "IDL:omg.org/RTC/ReturnCode_t:1.0"},
    {RTC::_tc_ConnectorProfile->id(), "IDL:omg.org/RTC/ConnectorProfile:1.0"},
    {RTC::_tc_ComponentProfile->id(), "IDL:omg.org/RTC/ComponentProfile:1.0"},
    {SDOPackage::_tc_NVList->id(), "IDL:org.omg/SDOPackage/NVList:1.0"},
    {SDOPackage::_tc_NameValue->id(), "IDL:org.omg/SDOPackage/NameValue:1.0"},
    {SDOPackage::SDO::_PD_repoId, "IDL:org.omg/SDOPackage/SDO:1.0"},
    {SDOPackage::SDOService::_PD_repoId, "IDL:org.omg/SDOPackage/SDOService:1.0"},
    {SDOPackage::Configuration::_PD_repoId, "IDL:org.omg/SDOPackage/Configuration:1.0"},
    {SDOPackage::NotAvailable::_PD_repoId, "IDL:org.omg/SDOPackage/NotAvailable:1.0"},
    {SDOPackage::InternalError::_PD_repoId, "IDL:org.omg/SDOPackage/InternalError:1.0"},
    {OpenRTM::DataFlowComponent::_PD_repoId,
     "IDL:openrtm.aist.go.jp/OpenRTM/DataFlowComponent:1.0"},
    {OpenRTM::ExtTrigExecutionContextService::_PD_repoId,
     "IDL:openrtm.aist.go.jp/OpenRTM/ExtTrigExecutionContextService:1.0"},
    {OpenRTM::InPortCdr::_PD_repoId, "IDL:OpenRTM/InPortCdr:1.0"},
    {OpenRTM::OutPortCdr::_PD_repoId, "IDL:OpenRTM/OutPortCdr:1.0"},
    {OpenRTM::_tc_PortStatus->id(), "IDL:OpenRTM/PortStatus:1.0"},
    {OpenRTM::_tc_CdrData->id(), "IDL:OpenRTM/CdrData:1.0"},
    {RTC::_tc_Time->id(), "IDL:RTC/Time:1.0"},
    {RTC::_tc_TimedDoubleSeq->id(), "IDL:RTC/TimedDoubleSeq:1.0"},
    {RTC::_tc_TimedPose3D->id(), "IDL:RTC/TimedPose3D:1.0"},
    {RTC::_tc_CameraImage->id(), "IDL:RTC/CameraImage:1.0"},
    {RTC::_tc_PointCloud->id(), "IDL:RTC/PointCloud:1.0"},
    {RTC::_tc_RangeData->id(), "IDL:RTC/RangeData:1.0"},
  };
  for (const IdCase& c : cases) {
    EXPECT_EQ(c.actual, c.expected);
  }
}

// Servants written against RefCountServantBase must be activatable servants.
static_assert(std::is_base_of<PortableServer::ServantBase,
                              PortableServer::RefCountServantBase>::value ||
                  std::is_same<PortableServer::ServantBase,
                               PortableServer::RefCountServantBase>::value,
              "RefCountServantBase is a ServantBase");

// CDR sends an enum as its position in the declaration, so reordering members changes what peers
// understand without any marshalling error.
TEST(RepositoryIds, EnumOrdersAndHandleType) {
  static_assert(std::is_same<RTC::ExecutionContextHandle_t, CORBA::Long>::value,
                "handles are IDL long");
  EXPECT_EQ(static_cast<int>(RTC::RTC_OK), 0);
  EXPECT_EQ(static_cast<int>(RTC::PRECONDITION_NOT_MET), 5);
  EXPECT_EQ(static_cast<int>(RTC::ERROR_STATE), 3);
  EXPECT_EQ(static_cast<int>(RTC::OTHER), 2);
  EXPECT_EQ(static_cast<int>(RTC::REQUIRED), 1);
  EXPECT_EQ(static_cast<int>(OpenRTM::UNKNOWN_ERROR), 5);
  EXPECT_EQ(static_cast<int>(OpenRTM::BUFFER_TIMEOUT), 4);
  EXPECT_EQ(static_cast<int>(SDOPackage::DOUBLE_TYPE), 3);
  EXPECT_EQ(static_cast<int>(SDOPackage::INTERVAL), 2);
  EXPECT_EQ(static_cast<int>(SDOPackage::NO_DEPENDENCY), 2);
  // Together with PRECONDITION_NOT_MET at 5, a count of six shows that it is the last member and
  // that nothing was added behind it.
  EXPECT_EQ(RTC::_tc_ReturnCode_t->member_count(), 6u);
  EXPECT_EQ(OpenRTM::_tc_PortStatus->member_count(), 6u);
}

// The pointer is borrowed from the generated _tc_ constants, so it is not released here.
struct MembersCase {
  CORBA::TypeCode_ptr tc;
  std::vector<std::string> names;
};

// A struct goes over the wire as its members in declared order, without names. Swapping two
// members of the same type, say minAngle and maxAngle, would keep the size and still give peers
// wrong values.
TEST(DataTypes, MemberOrders) {
  const MembersCase cases[] = {
    {RTC::_tc_Time, {"sec", "nsec"}},
    {RTC::_tc_TimedDoubleSeq, {"tm", "data"}},
    {RTC::_tc_Pose3D, {"position", "orientation"}},
    {RTC::_tc_Orientation3D, {"r", "p", "y"}},
    {RTC::_tc_AngularVelocity3D, {"avx", "avy", "avz"}},
    {RTC::_tc_Acceleration3D, {"ax", "ay", "az"}},
    {RTC::_tc_Size3D, {"l", "w", "h"}},
    {RTC::_tc_Geometry3D, {"pose", "size"}},
    {RTC::_tc_CameraImage, {"tm", "width", "height", "bpp", "format", "fDiv", "pixels"}},
    {RTC::_tc_PointCloudPoint, {"point", "colour"}},
    {RTC::_tc_PointCloud, {"tm", "points"}},
    {RTC::_tc_RangerGeometry, {"geometry", "elementGeometries"}},
    {RTC::_tc_RangerConfig,
     {"minAngle", "maxAngle", "angularRes", "minRange", "maxRange", "rangeRes", "frequency"}},
    {RTC::_tc_RangeData, {"tm", "ranges", "geometry", "config"}},
    {RTC::_tc_ConnectorProfile, {"name", "connector_id", "ports", "properties"}},
    {RTC::_tc_PortProfile,
     {"name", "interfaces", "port_ref", "connector_profiles", "owner", "properties"}},
    {RTC::_tc_ExecutionContextProfile, {"kind", "rate", "owner", "participants", "properties"}},
    {RTC::_tc_ComponentProfile,
     {"instance_name", "type_name", "description", "version", "vendor", "category",
      "port_profiles", "parent", "properties"}},
    {SDOPackage::_tc_ServiceProfile, {"id", "interface_type", "properties", "service"}},
    {SDOPackage::_tc_ConfigurationSet, {"id", "description", "configuration_data"}},
    {SDOPackage::_tc_DeviceProfile, {"device_type", "manufacturer", "model", "version", "properties"}},
    {SDOPackage::_tc_NameValue, {"name", "value"}},
    {RTC::_tc_PortInterfaceProfile, {"instance_name", "type_name", "polarity"}},
    {SDOPackage::_tc_Parameter, {"name", "type", "allowed_values"}},
  };
  for (const MembersCase& c : cases) {
    std::vector<std::string> names;
    for (CORBA::ULong i = 0; i < c.tc->member_count(); ++i) {
      names.push_back(c.tc->member_name(i));
    }
    // Comparing whole vectors catches a missing, extra or reordered member alike, and the id tells
    // which table row failed.
    EXPECT_EQ(names, c.names) << c.tc->id();
  }
  // Anonymous sequences where peers expect them, typedefs where named.
  EXPECT_EQ(RTC::_tc_TimedDoubleSeq->member_type(1)->kind(), CORBA::tk_sequence);
  EXPECT_EQ(RTC::_tc_CameraImage->member_type(6)->kind(), CORBA::tk_sequence);
  // A typedef shows up as tk_alias with a repository id of its own, while an anonymous sequence
  // reports tk_sequence directly. The two give different type codes even where the bytes are the
  // same.
  EXPECT_EQ(RTC::_tc_RangeData->member_type(1)->kind(), CORBA::tk_alias);
  EXPECT_STREQ(RTC::_tc_RangeData->member_type(1)->id(), "IDL:RTC/RangeList:1.0");
  EXPECT_EQ(RTC::_tc_CameraImage->member_type(1)->kind(), CORBA::tk_ushort);
}

// Marshals into an empty memory stream and returns the bytes written. Alignment counts from offset
// 0, so padding between members is part of the result.
template <class T>
CORBA::ULong cdrSize(const T& value) {
  cdrMemoryStream stream;
  value >>= stream;
  return stream.bufSize();
}

// Six doubles for the pose and three for the size make 72 bytes, the figure behind the RangeData
// sizes below. The values themselves do not affect the size.
RTC::Geometry3D geometry() {
  RTC::Geometry3D g;
  g.pose.position.x = g.pose.position.y = g.pose.position.z = 0.0;
  g.pose.orientation.r = g.pose.orientation.p = g.pose.orientation.y = 0.0;
  g.size.l = g.size.w = g.size.h = 1.0;
  return g;
}

TEST(DataTypes, CdrSizes) {
  RTC::TimedPose3D pose;
  pose.tm.sec = pose.tm.nsec = 0;
  pose.data = geometry().pose;
  // Two 4-byte fields in tm make 8, and six doubles add 48.
  EXPECT_EQ(cdrSize(pose), 56u);
  RTC::TimedAcceleration3D acc;
  // 8 for tm and three doubles of 8. The members can stay unset, because only the size is
  // examined.
  EXPECT_EQ(cdrSize(acc), 32u);
  RTC::TimedAngularVelocity3D gyro;
  EXPECT_EQ(cdrSize(gyro), 32u);

  RTC::TimedDoubleSeq seq;
  seq.data.length(0);
  // tm takes 8 and the element count 4. No padding follows, because there is no double to align.
  EXPECT_EQ(cdrSize(seq), 12u);
  seq.data.length(2);
  // The count ends at 12, padding leads to 16, and two doubles end at 32.
  EXPECT_EQ(cdrSize(seq), 32u);

  RTC::CameraImage image;
  image.format = CORBA::string_dup("RGB");
  image.pixels.length(3);
  // tm 8, 3 ushorts to 14, pad to 16, length + "RGB\0" to 24, fDiv to 32,
  // pixel count to 36, 3 bytes.
  EXPECT_EQ(cdrSize(image), 39u);

  RTC::PointCloud cloud;
  cloud.points.length(1);
  // tm and the count reach 12, padding 16, the point's three doubles 40 and the colour 64.
  EXPECT_EQ(cdrSize(cloud), 64u);

  RTC::RangeData range;
  range.ranges.length(0);
  range.geometry.geometry = geometry();
  range.geometry.elementGeometries.length(0);
  // tm 8, range count to 12, pad to 16, geometry to 88, element count to 92, pad to 96, then seven
  // config doubles to 152.
  EXPECT_EQ(cdrSize(range), 152u);
  range.ranges.length(1);
  range.geometry.elementGeometries.length(1);
  range.geometry.elementGeometries[0] = geometry();
  // The one range fills 16 to 24, the geometry ends at 96, the element count at 100, padding at
  // 104, the element at 176 and the config at 232. That is 80 more than before: 8 for the range
  // and 72 for the element.
  EXPECT_EQ(cdrSize(range), 232u);
}

TEST(NVUtil, CopiesLeavesAsStringValues) {
  coil::Properties prop;
  prop.setProperty("dataport.interface_type", "corba_cdr");
  prop.setDefault("dataport.dataflow_type", "push");
  prop.setProperty("port", "inner node, not a leaf");
  prop.setProperty("port.port_type", "DataInPort");
  SDOPackage::NVList nv;
  nv.length(5);  // replaced, not appended to
  // The default-only key arrives with its default as the value, and the text set on port is
  // dropped because port has a child. That leaves three entries from four settings.
  NVUtil::copyFromProperties(nv, prop);
  ASSERT_EQ(nv.length(), 3u);
  EXPECT_STREQ(nv[0].name, "dataport.interface_type");
  EXPECT_STREQ(nv[1].name, "dataport.dataflow_type");
  EXPECT_STREQ(nv[2].name, "port.port_type");
  for (CORBA::ULong i = 0; i < nv.length(); ++i) {
    // type() returns a reference that the caller owns, so a _var holds it and releases it.
    CORBA::TypeCode_var tc = nv[i].value.type();
    EXPECT_EQ(tc->kind(), CORBA::tk_string);
  }
  EXPECT_EQ(NVUtil::toString(nv, "dataport.dataflow_type"), "push");
  EXPECT_EQ(NVUtil::find_index(nv, "port.port_type"), 2);
  // Names must match in full. Being the start of port.port_type is not enough, and -1 reports the
  // miss.
  EXPECT_EQ(NVUtil::find_index(nv, "port"), -1);

  coil::Properties back = NVUtil::toProperties(nv);
  EXPECT_EQ(back.getProperty("dataport.interface_type"), "corba_cdr");
  EXPECT_EQ(back.getProperty("port.port_type"), "DataInPort");
}

TEST(NVUtil, NonStringValuesAreSkipped) {
  SDOPackage::NVList nv;
  nv.length(3);
  nv[0] = NVUtil::newNV("text", "value");
  nv[1] = NVUtil::newNV("number", CORBA::Long(5));
  nv[2] = NVUtil::newNVBool("flag", true);
  EXPECT_TRUE(NVUtil::isString(nv, "text"));
  EXPECT_FALSE(NVUtil::isString(nv, "number"));
  EXPECT_FALSE(NVUtil::isString(nv, "absent"));
  EXPECT_TRUE(NVUtil::isStringValue(nv, "text", "value"));
  EXPECT_FALSE(NVUtil::isStringValue(nv, "text", "other"));
  // An empty result can therefore mean a value of another type as well as an empty string.
  // isString tells the two apart.
  EXPECT_EQ(NVUtil::toString(nv, "number"), "");
  CORBA::Long n = 0;
  // The number is still in the list and can be read as its own type. Only the string helpers pass
  // over it.
  EXPECT_TRUE(NVUtil::find(nv, "number") >>= n);
  EXPECT_EQ(n, 5);
  coil::Properties prop;
  // Configuration_impl::set_configuration_set_values uses this same conversion, so number and
  // boolean values sent by a client are dropped there without an error.
  NVUtil::copyToProperties(prop, nv);
  EXPECT_EQ(prop.propertyNames(), std::vector<std::string>{"text"});
}

TEST(NVUtil, AppendStringValueAndAppend) {
  SDOPackage::NVList nv;
  // The first call creates the entry, the second appends big after a comma, and the third changes
  // nothing because little is already in the list. The result is one entry, little,big.
  EXPECT_TRUE(NVUtil::appendStringValue(nv, "dataport.serializer.cdr.endian", "little"));
  NVUtil::appendStringValue(nv, "dataport.serializer.cdr.endian", "big");
  NVUtil::appendStringValue(nv, "dataport.serializer.cdr.endian", "little");
  ASSERT_EQ(nv.length(), 1u);
  EXPECT_EQ(NVUtil::toString(nv, "dataport.serializer.cdr.endian"), "little,big");

  SDOPackage::NVList more;
  more.length(2);
  more[0] = NVUtil::newNV("a", "1");
  more[1] = NVUtil::newNV("b", "2");
  // Adds the two entries behind the existing one, so b lands at index 2.
  NVUtil::append(nv, more);
  ASSERT_EQ(nv.length(), 3u);
  EXPECT_STREQ(nv[2].name, "b");
  EXPECT_EQ(NVUtil::toString(nv, "a"), "1");
  // The one-argument form renders the whole list as name: value text, unlike the lookup by name
  // above.
  EXPECT_NE(NVUtil::toString(nv).find("b: 2"), std::string::npos);
}

}  // namespace

/*
 * Supplies the component, sample data and lookup helpers for the port tests and their separate
 * server process. startManager() must run first: it registers the factory through which
 * createComponent("PortsTest") builds a component, whose onInitialize() then adds the ports. The
 * remaining helpers find ports, describe a link between two of them, and produce data that a
 * receiver can recompute and compare.
 */
#include "PortsTestComponent.h"

#include <cstdlib>

namespace qtest {

char* EchoServant::say(const char* text)
{
  // The caller frees a returned CORBA string, so the temporary's text must be duplicated.
  return CORBA::string_dup((std::string("echo:") + text).c_str());
}

CORBA::Long EchoServant::add(CORBA::Long a, CORBA::Long b)
{
  return a + b;
}

// Each data port is tied to the value member declared just before it in the header, so the value
// is constructed first; in.read() leaves its result in inValue.
PortsTestComponent::PortsTestComponent(RTC::Manager* manager)
  : RTC::DataFlowComponentBase(manager),
    out("out", outValue),
    in("in", inValue),
    imageOut("imageOut", imageOutValue),
    imageIn("imageIn", imageInValue),
    service("service"),
    client("client")
{
}

PortsTestComponent::~PortsTestComponent() = default;

RTC::ReturnCode_t PortsTestComponent::onInitialize()
{
  addOutPort("out", out);
  addInPort("in", in);
  addOutPort("imageOut", imageOut);
  addInPort("imageIn", imageIn);
  // Provider and consumer share the instance name "echo0" and type name "Echo", so that connecting
  // the two ports can pair them.
  service.registerProvider("echo0", "Echo", echo);
  addPort(service);
  client.registerConsumer("echo0", "Echo", echoConsumer);
  addPort(client);
  return RTC::RTC_OK;
}

RTC::ReturnCode_t PortsTestComponent::onActivated(RTC::UniqueId)
{
  ++activations;
  return RTC::RTC_OK;
}

RTC::ReturnCode_t PortsTestComponent::onDeactivated(RTC::UniqueId)
{
  ++deactivations;
  return RTC::RTC_OK;
}

void registerPortsTestFactory(RTC::Manager* manager)
{
  static const char* spec[] = {
    "implementation_id", "PortsTest",
    "type_name", "PortsTest",
    "description", "Port test component",
    "version", "1.0.0",
    "vendor", "Quillon",
    "category", "Test",
    "activity_type", "PERIODIC",
    "max_instance", "10",
    "language", "C++",
    "lang_type", "compile",
    "",
  };
  coil::Properties profile(spec);
  manager->registerFactory(profile, RTC::Create<PortsTestComponent>,
                           RTC::Delete<PortsTestComponent>);
}

RTC::Manager* startManager(quillon::ManagerGuard& guard)
{
  RTC::Manager* manager = quillon::ManagerGuard::init({"ports_test"});
  manager->activateManager();
  guard.serve(*manager);
  registerPortsTestFactory(manager);
  return manager;
}

RTC::TimedDoubleSeq makeSample(int i)
{
  RTC::TimedDoubleSeq sample;
  sample.tm.sec = 1000 + i;
  sample.tm.nsec = 500 + i;
  sample.data.length(2);
  sample.data[0] = i;
  sample.data[1] = -0.5 * i;
  return sample;
}

void fillImage(RTC::CameraImage& image, int width, int height, int seed)
{
  image.tm.sec = static_cast<CORBA::ULong>(width);
  image.tm.nsec = static_cast<CORBA::ULong>(height);
  image.width = static_cast<CORBA::UShort>(width);
  image.height = static_cast<CORBA::UShort>(height);
  image.bpp = 24;
  image.format = CORBA::string_dup("rgb");
  image.fDiv = 1.0;
  const CORBA::ULong size = static_cast<CORBA::ULong>(width) * height * 3;
  image.pixels.length(size);
  for (CORBA::ULong i = 0; i < size; ++i) {
    // Without i / 1000 the pattern would repeat every 256 bytes. For i = 1000 and seed 1 the sum
    // is 7000 + 1 + 13 = 7014, stored as 102.
    image.pixels[i] = static_cast<CORBA::Octet>((i * 7 + i / 1000 + static_cast<CORBA::ULong>(seed) * 13) & 0xff);
  }
}

unsigned long long checksum(const RTC::CameraImage& image)
{
  unsigned long long sum = 0;
  for (CORBA::ULong i = 0; i < image.pixels.length(); ++i) {
    // Multiplying first makes the result depend on pixel order: bytes 1, 2 give 33 but 2, 1 give
    // 63. Overflow wraps modulo the unsigned type, so equal pixels still give equal sums.
    sum = sum * 31 + image.pixels[i];
  }
  return sum;
}

// Appends without looking for an existing key; findProperty() returns the earliest string entry,
// so a repeated key does not replace it.
void addProperty(RTC::ConnectorProfile& profile, const char* key, const char* value)
{
  CORBA::ULong len = profile.properties.length();
  profile.properties.length(len + 1);
  profile.properties[len].name = CORBA::string_dup(key);
  profile.properties[len].value <<= value;
}

RTC::ConnectorProfile dataConnector(RTC::PortService_ptr first, RTC::PortService_ptr second,
                                    const std::string& subscription)
{
  RTC::ConnectorProfile profile;
  profile.name = CORBA::string_dup("test-connector");
  profile.connector_id = CORBA::string_dup("");
  profile.ports.length(2);
  // The sequence element takes over the reference assigned to it, so duplicating leaves the
  // caller's own reference valid.
  profile.ports[0] = RTC::PortService::_duplicate(first);
  profile.ports[1] = RTC::PortService::_duplicate(second);
  addProperty(profile, "dataport.interface_type", "corba_cdr");
  addProperty(profile, "dataport.dataflow_type", "push");
  addProperty(profile, "dataport.subscription_type", subscription.c_str());
  return profile;
}

std::string findProperty(const SDOPackage::NVList& list, const char* key)
{
  for (CORBA::ULong i = 0; i < list.length(); ++i) {
    if (std::string(list[i].name) == key) {
      const char* text = nullptr;
      // The extracted text still belongs to the Any and is copied into the returned string. A
      // matching entry of another type is passed over and the search goes on.
      if (list[i].value >>= text) return text;
    }
  }
  return std::string();
}

std::string findPortOwnerName(RTC::RTObject_ptr comp)
{
  RTC::ComponentProfile_var profile = comp->get_component_profile();
  return std::string(profile->instance_name);
}

RTC::PortService_ptr findPort(RTC::RTObject_ptr comp, const std::string& name)
{
  RTC::PortServiceList_var ports = comp->get_ports();
  for (CORBA::ULong i = 0; i < ports->length(); ++i) {
    RTC::PortProfile_var profile = ports[i]->get_port_profile();
    // The list releases its references on return, so the match is duplicated and the caller must
    // release it. With no match the result is nil.
    if (name == profile->name.in()) return RTC::PortService::_duplicate(ports[i]);
  }
  return RTC::PortService::_nil();
}

}  // namespace qtest

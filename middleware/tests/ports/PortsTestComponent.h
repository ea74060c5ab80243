#pragma once
// A component with one port of every kind, used in one process and as the
// far end of the two-process tests.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>
#include <rtm/Manager.h>
#include <rtm/DataFlowComponentBase.h>
#include <rtm/DataInPort.h>
#include <rtm/DataOutPort.h>
#include <rtm/CorbaPort.h>
#include <rtm/CorbaConsumer.h>

#include "PortsTestService.hh"
#include "runtime/ManagerGuard.h"

#include <atomic>
#include <string>

namespace qtest {

class EchoServant : public virtual POA_PortsTest::Echo,
                    public virtual PortableServer::RefCountServantBase {
 public:
  char* say(const char* text) override;
  CORBA::Long add(CORBA::Long a, CORBA::Long b) override;
};

class PortsTestComponent : public RTC::DataFlowComponentBase {
 public:
  explicit PortsTestComponent(RTC::Manager* manager);
  ~PortsTestComponent() override;

  RTC::TimedDoubleSeq outValue;
  RTC::OutPort<RTC::TimedDoubleSeq> out;
  RTC::TimedDoubleSeq inValue;
  RTC::InPort<RTC::TimedDoubleSeq> in;
  RTC::CameraImage imageOutValue;
  RTC::OutPort<RTC::CameraImage> imageOut;
  RTC::CameraImage imageInValue;
  RTC::InPort<RTC::CameraImage> imageIn;
  RTC::CorbaPort service;
  RTC::CorbaPort client;
  EchoServant echo;
  RTC::CorbaConsumer<PortsTest::Echo> echoConsumer;

  std::atomic<int> activations{0};
  std::atomic<int> deactivations{0};

 protected:
  RTC::ReturnCode_t onInitialize() override;
  RTC::ReturnCode_t onActivated(RTC::UniqueId id) override;
  RTC::ReturnCode_t onDeactivated(RTC::UniqueId id) override;
};

// Registers the "PortsTest" factory with the manager.
void registerPortsTestFactory(RTC::Manager* manager);

// Manager::init with the rtc.conf named by RTC_MANAGER_CONFIG, activated and
// served by guard, with the factory registered.
RTC::Manager* startManager(quillon::ManagerGuard& guard);

// Samples with a recognisable timestamp and payload.
RTC::TimedDoubleSeq makeSample(int i);
// Fills a CameraImage with a pixel pattern, another for each seed;
// checksum() sums its pixels.
void fillImage(RTC::CameraImage& image, int width, int height, int seed = 0);
unsigned long long checksum(const RTC::CameraImage& image);

// A connector profile with the data-port keys a tool sends.
RTC::ConnectorProfile dataConnector(RTC::PortService_ptr first, RTC::PortService_ptr second,
                                    const std::string& subscription = "flush");
void addProperty(RTC::ConnectorProfile& profile, const char* key, const char* value);
// The string value under key, or "" if absent.
std::string findProperty(const SDOPackage::NVList& list, const char* key);
// The instance name of comp (from its component profile).
std::string findPortOwnerName(RTC::RTObject_ptr comp);
// The port of comp whose profile name is name.
RTC::PortService_ptr findPort(RTC::RTObject_ptr comp, const std::string& name);

}  // namespace qtest

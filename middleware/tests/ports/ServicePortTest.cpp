// Service ports in one process: the interface profiles, the IOR keys a
// connection publishes, providers reachable only while their component is
// active, consumers filled from a connection.
#include "TestHelpers.h"

#include "runtime/MiddlewareLine.h"

#include <string>

namespace {

// Each test gets fresh components from the base fixture, so ports registered, connections made and
// activations in one test are not seen by the next. In these tests a supplies the Echo provider
// and b, where it is needed, the consumer side.
class ServicePort : public qtest::TwoComponents {
 protected:
  // Connects with only the provider's port in the connector, as a tool
  // does to get at a service, and returns the profile it got back.
  RTC::ConnectorProfile toolConnect(RTC::PortService_ptr port)
  {
    // connect() takes the profile as an in-out argument. The empty connector_id asks the port to
    // assign one, and callers need the returned id to disconnect, as well as the returned
    // properties to find the published references.
    RTC::ConnectorProfile prof;
    prof.name = CORBA::string_dup("tool");
    prof.connector_id = CORBA::string_dup("");
    prof.ports.length(1);
    // The sequence element releases its reference when the profile is destroyed, so it gets a
    // duplicate and the caller's reference stays valid.
    prof.ports[0] = RTC::PortService::_duplicate(port);
    EXPECT_EQ(RTC::RTC_OK, port->connect(prof));
    return prof;
  }
};

TEST_F(ServicePort, ProfileListsTheInterfaces)
{
  RTC::PortProfile_var service = a->service.getPortRef()->get_port_profile();
  EXPECT_EQ(std::string(a->getInstanceName()) + ".service", std::string(service->name));
  ASSERT_EQ(1u, service->properties.length());
  EXPECT_EQ("CorbaPort", qtest::findProperty(service->properties, "port.port_type"));
  // An assertion, not an expectation, because the next lines index element 0.
  ASSERT_EQ(1u, service->interfaces.length());
  EXPECT_EQ("echo0", std::string(service->interfaces[0].instance_name));
  EXPECT_EQ("Echo", std::string(service->interfaces[0].type_name));
  EXPECT_EQ(RTC::PROVIDED, service->interfaces[0].polarity);

  RTC::PortProfile_var client = a->client.getPortRef()->get_port_profile();
  ASSERT_EQ(1u, client->interfaces.length());
  EXPECT_EQ(RTC::REQUIRED, client->interfaces[0].polarity);

  // 1.1 lists the component's service ports' properties under its own key,
  // trailing dot included (1.2 and 2.0 do not).
  if (std::string(quillon::middlewareLine()) != "1.1") return;
  RTC::ComponentProfile_var component = a->getObjRef()->get_component_profile();
  bool listed = false;
  for (CORBA::ULong i = 0; i < component->properties.length(); ++i) {
    // The names are compared whole, so the key with the trailing dot and the one without it count
    // as two different keys.
    const std::string name(component->properties[i].name.in());
    EXPECT_NE("port.corbaport", name);
    if (name == "port.corbaport.") listed = true;
  }
  EXPECT_TRUE(listed);
}

// Uniqueness is judged by instance name and polarity together: echo0 is refused a second time as a
// provider, echo1 of the same type is accepted, and echo0 is accepted again as a consumer on the
// same port.
TEST_F(ServicePort, DuplicateInstanceNamesAreRefused)
{
  qtest::EchoServant other;
  EXPECT_FALSE(a->service.registerProvider("echo0", "Echo", other));
  qtest::EchoServant third;
  EXPECT_TRUE(a->service.registerProvider("echo1", "Echo", third));
  RTC::CorbaConsumer<PortsTest::Echo> consumer;
  EXPECT_FALSE(a->client.registerConsumer("echo0", "Echo", consumer));
  // A consumer may share the instance name of a provider (other polarity).
  EXPECT_TRUE(a->service.registerConsumer("echo0", "Echo", consumer));
}

TEST_F(ServicePort, ToolGetsTheProviderOnlyWhileItsComponentIsActive)
{
  RTC::ConnectorProfile prof = toolConnect(a->service.getPortRef());
  // The same reference is published under two keys: the short one has only type and instance name,
  // the long one also names the component, port and polarity.
  const std::string oldKey = qtest::findProperty(prof.properties, "port.Echo.echo0");
  const std::string newKey = qtest::findProperty(
      prof.properties, (std::string(a->getInstanceName()) + ".port.service.provided.Echo.echo0").c_str());
  // findProperty() returns an empty string for an absent key, and find() then gives npos, so this
  // also fails when nothing was published.
  ASSERT_EQ(0u, oldKey.find("IOR:"));
  EXPECT_EQ(oldKey, newKey);
  EXPECT_EQ("", qtest::findProperty(prof.properties, "dataport.serializer.cdr.endian"));
  // The reference is used only after the connection is gone: whether it answers depends on the
  // component's state, not on the connector.
  EXPECT_EQ(RTC::RTC_OK, a->service.getPortRef()->disconnect(prof.connector_id));

  CORBA::Object_var obj = RTC::Manager::instance().getORB()->string_to_object(oldKey.c_str());
  // A plain _narrow may call the remote object to check its type, which would throw here, before
  // the expectation below, while the provider is inactive.
  PortsTest::Echo_var echo = PortsTest::Echo::_unchecked_narrow(obj);
  EXPECT_THROW(echo->add(1, 2), CORBA::OBJECT_NOT_EXIST);

  ASSERT_TRUE(qtest::activate(a->getObjRef()));
  EXPECT_EQ(3, echo->add(1, 2));
  CORBA::String_var text = echo->say("hi");
  EXPECT_EQ("echo:hi", std::string(text.in()));

  // deactivate() returns only once the context reports INACTIVE, so the call below cannot race
  // with the state change.
  ASSERT_TRUE(qtest::deactivate(a->getObjRef()));
  EXPECT_THROW(echo->add(1, 2), CORBA::OBJECT_NOT_EXIST);
  ASSERT_TRUE(qtest::activate(a->getObjRef()));
  EXPECT_EQ(5, echo->add(2, 3));  // same IOR after re-activation
}

TEST_F(ServicePort, ConsumerIsFilledFromTheConnectionAndReleasedOnDisconnect)
{
  EXPECT_TRUE(CORBA::is_nil(b->echoConsumer._ptr()));
  RTC::ConnectorProfile prof;
  prof.name = CORBA::string_dup("service");
  prof.connector_id = CORBA::string_dup("");
  prof.ports.length(2);
  prof.ports[0] = RTC::PortService::_duplicate(b->client.getPortRef());
  prof.ports[1] = RTC::PortService::_duplicate(a->service.getPortRef());
  ASSERT_EQ(RTC::RTC_OK, b->client.getPortRef()->connect(prof));
  ASSERT_FALSE(CORBA::is_nil(b->echoConsumer._ptr()));
  // Connecting already filled the consumer while a was inactive, but a call through it needs the
  // provider's component to be active.
  ASSERT_TRUE(qtest::activate(a->getObjRef()));
  EXPECT_EQ(9, b->echoConsumer->add(4, 5));
  // Connected through the consumer's port but disconnected through the provider's, so the release
  // has to reach the other end of the connection.
  EXPECT_EQ(RTC::RTC_OK, a->service.getPortRef()->disconnect(prof.connector_id));
  EXPECT_TRUE(CORBA::is_nil(b->echoConsumer._ptr()));
}

TEST_F(ServicePort, NewStyleMappingSelectsTheProvider)
{
  // The consumer's instance name differs from the provider's: only the
  // required-key mapping can match them.
  RTC::CorbaPort port("mapped");
  RTC::CorbaConsumer<PortsTest::Echo> consumer;
  ASSERT_TRUE(port.registerConsumer("mine", "Echo", consumer));
  // The owner supplies the instance name that prefixes the port name, and the mapping key below
  // starts with that same name, so it is set before connecting.
  port.setOwner(b->getObjRef());
  const std::string owner = b->getInstanceName();
  RTC::ConnectorProfile prof;
  prof.name = CORBA::string_dup("mapped");
  prof.connector_id = CORBA::string_dup("");
  prof.ports.length(2);
  prof.ports[0] = RTC::PortService::_duplicate(a->service.getPortRef());
  prof.ports[1] = RTC::PortService::_duplicate(port.getPortRef());
  const std::string provided = std::string(a->getInstanceName()) + ".port.service.provided.Echo.echo0";
  // The key names the consumer's slot and the value names the provider's:
  // "<b>.port.mapped.required.Echo.mine" maps to "<a>.port.service.provided.Echo.echo0".
  qtest::addProperty(prof, (owner + ".port.mapped.required.Echo.mine").c_str(), provided.c_str());
  ASSERT_EQ(RTC::RTC_OK, port.getPortRef()->connect(prof));
  EXPECT_FALSE(CORBA::is_nil(consumer._ptr()));
  EXPECT_EQ(owner + ".mapped", std::string(port.getName()));
  // The port and consumer are locals, so the connection is ended before they go out of scope.
  EXPECT_EQ(RTC::RTC_OK, port.getPortRef()->disconnect_all());
}

TEST_F(ServicePort, StrictConnectionFailsWithoutAProvider)
{
  RTC::ConnectorProfile prof;
  prof.name = CORBA::string_dup("strict");
  prof.connector_id = CORBA::string_dup("");
  prof.ports.length(1);
  prof.ports[0] = RTC::PortService::_duplicate(b->client.getPortRef());
  qtest::addProperty(prof, "port.connection.strictness", "strict");
  EXPECT_EQ(RTC::RTC_ERROR, b->client.getPortRef()->connect(prof));
  // A refused connect must leave no connector profile behind on the port.
  RTC::ConnectorProfileList_var left = b->client.getPortRef()->get_connector_profiles();
  EXPECT_EQ(0u, left->length());

  // The copy may carry an id or properties from the failed call, so both are cleared, which also
  // drops the strictness setting.
  RTC::ConnectorProfile lax = prof;
  lax.connector_id = CORBA::string_dup("");
  lax.properties.length(0);
  // The value "nil" in place of a reference lets the connection succeed while the consumer stays
  // empty.
  qtest::addProperty(lax, "port.Echo.echo0", "nil");
  EXPECT_EQ(RTC::RTC_OK, b->client.getPortRef()->connect(lax));
  EXPECT_TRUE(CORBA::is_nil(b->echoConsumer._ptr()));
}

}  // namespace

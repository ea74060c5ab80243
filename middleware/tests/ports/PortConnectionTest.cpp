// Data ports of two components in one process, connected the way a tool
// connects them: PortService::connect with object references only.
#include "TestHelpers.h"

#include <string>
#include <vector>

namespace {

// Fixture for the tests below: it adds a draining helper to the two components a and b, where a's
// OutPort mostly feeds b's InPort. Samples come from qtest::makeSample(n), and the checks rely on
// its pattern: n = 7 gives second 1007, nanosecond 507 and first element 7, so one small number
// identifies a sample wherever it turns up.
class PortConnection : public qtest::TwoComponents {
 protected:
  // Drains port and returns the first element of each sample in order of arrival. value has to be
  // the variable the port was built on, because read() has no target argument and fills that one.
  std::vector<int> readAll(RTC::InPort<RTC::TimedDoubleSeq>& port, RTC::TimedDoubleSeq& value)
  {
    std::vector<int> out;
    // isNew() ends the loop, not read(): under the readback policy read() goes on succeeding with
    // the last sample, and the loop would not end.
    while (port.isNew()) {
      EXPECT_TRUE(port.read());
      // Both time fields must fit the data, so a sample mixed from two writes is noticed: first
      // element 3 needs 1003 s and 503 ns.
      EXPECT_EQ(1000u + static_cast<CORBA::ULong>(value.data[0]), value.tm.sec);
      EXPECT_EQ(500u + static_cast<CORBA::ULong>(value.data[0]), value.tm.nsec);
      out.push_back(static_cast<int>(value.data[0]));
    }
    return out;
  }

};

// The sample held by the port profile's dataport.data_value; false unless it
// is a TimedDoubleSeq with its full struct TypeCode.
bool dataValue(RTC::PortService_ptr port, RTC::TimedDoubleSeq& value)
{
  RTC::PortProfile_var profile = port->get_port_profile();
  for (CORBA::ULong i = 0; i < profile->properties.length(); ++i) {
    // A successful extraction yields a pointer into the Any, which still owns the sample. It is
    // therefore copied to value before profile goes out of scope and frees it.
    const RTC::TimedDoubleSeq* kept = nullptr;
    if (std::string(profile->properties[i].name) == "dataport.data_value" &&
        (profile->properties[i].value >>= kept)) {
      value = *kept;
      return true;
    }
  }
  return false;
}

std::vector<std::string> propertyNames(const SDOPackage::NVList& list)
{
  // The order of the list is kept, so the tests that compare this result pin the order of the
  // properties as well as their presence.
  std::vector<std::string> names;
  for (CORBA::ULong i = 0; i < list.length(); ++i) names.push_back(list[i].name.in());
  return names;
}

TEST_F(PortConnection, ProfilesOfDataPorts)
{
  const std::string inst = a->getInstanceName();
  RTC::PortProfile_var out = a->out.getPortRef()->get_port_profile();
  // The profile carries the instance name as a prefix, while name() on the port, checked further
  // down for the InPort, returns the bare "in".
  EXPECT_EQ(inst + ".out", std::string(out->name));
  EXPECT_EQ(0u, out->interfaces.length());
  EXPECT_TRUE(out->owner->_is_equivalent(a->getObjRef()));
  EXPECT_TRUE(out->port_ref->_is_equivalent(a->out.getPortRef()));
  // dataport.data_value is listed although nothing has been written yet. The InPort's list below
  // has no such entry.
  EXPECT_EQ((std::vector<std::string>{"port.port_type", "dataport.data_type",
                                      "dataport.subscription_type", "dataport.data_value",
                                      "dataport.dataflow_type", "dataport.interface_type"}),
            propertyNames(out->properties));
  EXPECT_EQ("DataOutPort", qtest::findProperty(out->properties, "port.port_type"));
  EXPECT_EQ("IDL:RTC/TimedDoubleSeq:1.0", qtest::findProperty(out->properties, "dataport.data_type"));
  EXPECT_EQ("flush,new,periodic", qtest::findProperty(out->properties, "dataport.subscription_type"));
  EXPECT_EQ("push,pull", qtest::findProperty(out->properties, "dataport.dataflow_type"));
  EXPECT_EQ("corba_cdr", qtest::findProperty(out->properties, "dataport.interface_type"));

  RTC::PortProfile_var in = a->in.getPortRef()->get_port_profile();
  EXPECT_EQ(inst + ".in", std::string(in->name));
  EXPECT_EQ(std::string("in"), a->in.name());
  EXPECT_EQ((std::vector<std::string>{"port.port_type", "dataport.data_type",
                                      "dataport.subscription_type", "dataport.dataflow_type",
                                      "dataport.interface_type"}),
            propertyNames(in->properties));
  EXPECT_EQ("DataInPort", qtest::findProperty(in->properties, "port.port_type"));
  EXPECT_EQ("Any", qtest::findProperty(in->properties, "dataport.subscription_type"));

  RTC::PortProfile_var image = a->imageOut.getPortRef()->get_port_profile();
  EXPECT_EQ("IDL:RTC/CameraImage:1.0", qtest::findProperty(image->properties, "dataport.data_type"));
}

TEST_F(PortConnection, WithoutConnectionWriteFailsButKeepsTheValueAndReadLeavesTheVariable)
{
  RTC::TimedDoubleSeq sample = qtest::makeSample(7);
  // The result tells about delivery only: with no connector it is false, yet the sample has been
  // stored in the port profile, as the next checks show.
  EXPECT_FALSE(a->out.write(sample));
  RTC::TimedDoubleSeq kept;
  ASSERT_TRUE(dataValue(a->out.getPortRef(), kept));
  EXPECT_EQ(1007u, kept.tm.sec);
  ASSERT_EQ(2u, kept.data.length());
  EXPECT_EQ(7.0, kept.data[0]);
  // The second element is checked too, so a copy that kept just the start of the sequence would
  // fail.
  EXPECT_EQ(-3.5, kept.data[1]);
  // Each write replaces it.
  sample = qtest::makeSample(8);
  EXPECT_FALSE(a->out.write(sample));
  ASSERT_TRUE(dataValue(a->out.getPortRef(), kept));
  EXPECT_EQ(1008u, kept.tm.sec);

  b->inValue = qtest::makeSample(3);
  // inValue was preset to sample 3 just above. A failed read() that still touched the variable
  // would change the 1003 expected at the end.
  EXPECT_FALSE(b->in.isNew());
  EXPECT_TRUE(b->in.isEmpty());
  EXPECT_FALSE(b->in.read());
  EXPECT_EQ(1003u, b->inValue.tm.sec);
}

TEST_F(PortConnection, FlushDeliversInOrderWhicheverPortIsAskedAndInAnyOrder)
{
  struct Case { bool inFirst; bool viaIn; };
  // The four cases cross two choices: which port comes first in the profile, and which port is
  // asked to connect. Neither may change the outcome.
  const Case cases[] = {{true, false}, {false, false}, {true, true}, {false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "inFirst=" << c.inFirst << " viaIn=" << c.viaIn);
    RTC::PortService_ptr in = b->in.getPortRef();
    RTC::PortService_ptr out = a->out.getPortRef();
    RTC::ConnectorProfile prof = c.inFirst ? qtest::dataConnector(in, out) : qtest::dataConnector(out, in);
    // connect() updates prof in place: the id and the transport properties examined below are read
    // back from it.
    ASSERT_EQ(RTC::RTC_OK, (c.viaIn ? in : out)->connect(prof));
    EXPECT_FALSE(std::string(prof.connector_id).empty());
    EXPECT_EQ("little,big", qtest::findProperty(prof.properties, "dataport.serializer.cdr.endian"));
    // Position 0 means the value starts with "IOR:". With the property missing, find() would
    // return npos and the check would fail.
    EXPECT_EQ(0u, qtest::findProperty(prof.properties, "dataport.corba_cdr.inport_ior").find("IOR:"));
    CORBA::Object_var ref;
    for (CORBA::ULong i = 0; i < prof.properties.length(); ++i) {
      if (std::string(prof.properties[i].name) == "dataport.corba_cdr.inport_ref") {
        CORBA::Object_ptr p;
        // to_object hands over a reference of its own, unlike most extractions from an Any, so ref
        // has to take ownership or it would leak.
        if (prof.properties[i].value >>= CORBA::Any::to_object(p)) ref = p;
      }
    }
    ASSERT_FALSE(CORBA::is_nil(ref));
    // The object is asked for its interface by repository id, so the test needs no narrow to the
    // InPortCdr type.
    EXPECT_TRUE(ref->_is_a("IDL:OpenRTM/InPortCdr:1.0"));

    RTC::ConnectorProfileList_var atOut = out->get_connector_profiles();
    RTC::ConnectorProfileList_var atIn = in->get_connector_profiles();
    ASSERT_EQ(1u, atOut->length());
    ASSERT_EQ(1u, atIn->length());
    // Each end keeps its own copy of the connector profile; the shared id is what links the two.
    EXPECT_EQ(std::string(prof.connector_id), std::string(atOut[0].connector_id));
    EXPECT_EQ(std::string(prof.connector_id), std::string(atIn[0].connector_id));

    // All five samples are written before the first read, so the InPort has to queue them and
    // return them in order.
    for (int i = 0; i < 5; ++i) {
      RTC::TimedDoubleSeq sample = qtest::makeSample(i);
      EXPECT_TRUE(a->out.write(sample));
    }
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), readAll(b->in, b->inValue));
    // Nothing new: the last sample is delivered again.
    b->inValue = qtest::makeSample(99);
    // inValue was overwritten with sample 99 just before, so finding 1004 proves that read()
    // delivered sample 4 again and did not merely leave the variable alone.
    EXPECT_TRUE(b->in.read());
    EXPECT_EQ(1004u, b->inValue.tm.sec);

    // The port that was not asked to connect is asked to disconnect, which shows that either end
    // can take down the connection at both.
    ASSERT_EQ(RTC::RTC_OK, (c.viaIn ? out : in)->disconnect(prof.connector_id));
    atOut = out->get_connector_profiles();
    atIn = in->get_connector_profiles();
    EXPECT_EQ(0u, atOut->length());
    EXPECT_EQ(0u, atIn->length());
    RTC::TimedDoubleSeq sample = qtest::makeSample(5);
    EXPECT_FALSE(a->out.write(sample));
    // Moments ago an emptied buffer still gave its last sample. With the connector gone there is
    // nothing to read back, so read() fails.
    EXPECT_FALSE(b->in.read());
  }
}

TEST_F(PortConnection, ConnectorIdsAndUnknownIds)
{
  RTC::ConnectorProfile prof = qtest::dataConnector(a->out.getPortRef(), b->in.getPortRef());
  prof.connector_id = CORBA::string_dup("fixed-id");
  ASSERT_EQ(RTC::RTC_OK, a->out.getPortRef()->connect(prof));
  // An id supplied by the caller is kept as it is.
  EXPECT_EQ("fixed-id", std::string(prof.connector_id));
  RTC::ConnectorProfile again = qtest::dataConnector(a->out.getPortRef(), b->in.getPortRef());
  again.connector_id = CORBA::string_dup("fixed-id");
  // The second profile names the same two ports, and its id is already in use, so it is refused
  // and not treated as an update of the first.
  EXPECT_EQ(RTC::PRECONDITION_NOT_MET, a->out.getPortRef()->connect(again));

  RTC::ConnectorProfile_var known = b->in.getPortRef()->get_connector_profile("fixed-id");
  EXPECT_EQ(2u, known->ports.length());
  RTC::ConnectorProfile_var unknown = b->in.getPortRef()->get_connector_profile("nope");
  // An unknown id gives an empty profile, not an exception or a null, so a caller has to look at
  // connector_id to tell that nothing was found.
  EXPECT_EQ(std::string(), std::string(unknown->connector_id));
  EXPECT_EQ(0u, unknown->ports.length());
  EXPECT_EQ(RTC::BAD_PARAMETER, a->out.getPortRef()->disconnect("nope"));
  EXPECT_EQ(RTC::BAD_PARAMETER, a->out.getPortRef()->notify_disconnect("nope"));
  // The InPort is asked, and the OutPort's list is then checked: disconnect_all() reaches the
  // other end too.
  EXPECT_EQ(RTC::RTC_OK, b->in.getPortRef()->disconnect_all());
  RTC::ConnectorProfileList_var left = a->out.getPortRef()->get_connector_profiles();
  EXPECT_EQ(0u, left->length());
}

TEST_F(PortConnection, RefusedConnectionsLeaveNoConnector)
{
  struct Case { const char* key; const char* value; };
  // Each case spoils one property and leaves the other three valid, so a refusal can be put down
  // to that value. The first shows that interface names are matched with regard to case.
  const Case cases[] = {
    {"dataport.interface_type", "CORBA_CDR"},
    {"dataport.dataflow_type", "sideways"},
    {"dataport.subscription_type", "sometimes"},
    {"dataport.serializer.cdr.endian", "middle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    RTC::ConnectorProfile prof;
    prof.name = CORBA::string_dup("bad");
    prof.connector_id = CORBA::string_dup("");
    prof.ports.length(2);
    prof.ports[0] = RTC::PortService::_duplicate(a->out.getPortRef());
    prof.ports[1] = RTC::PortService::_duplicate(b->in.getPortRef());
    const char* keys[] = {"dataport.interface_type", "dataport.dataflow_type",
                          "dataport.subscription_type", "dataport.serializer.cdr.endian"};
    const char* values[] = {"corba_cdr", "push", "flush", "little"};
    for (int i = 0; i < 4; ++i) {
      // The case's value replaces the valid one for the matching key. For
      // {"dataport.dataflow_type", "sideways"} the profile gets corba_cdr, sideways, flush and
      // little.
      qtest::addProperty(prof, keys[i], std::string(c.key) == keys[i] ? c.value : values[i]);
    }
    // Just the failure is checked, since the return code may differ with the property refused.
    EXPECT_NE(RTC::RTC_OK, a->out.getPortRef()->connect(prof));
    RTC::ConnectorProfileList_var atOut = a->out.getPortRef()->get_connector_profiles();
    RTC::ConnectorProfileList_var atIn = b->in.getPortRef()->get_connector_profiles();
    EXPECT_EQ(0u, atOut->length());
    EXPECT_EQ(0u, atIn->length());
    // Profiles and connectors are counted separately at both ends, so a connection left half made
    // on one side would show.
    EXPECT_EQ(0u, qtest::connections(a->out));
    EXPECT_EQ(0u, qtest::connections(b->in));
  }
}

// A push connector naming port alone.
RTC::ConnectorProfile onePortConnector(RTC::PortService_ptr port)
{
  RTC::ConnectorProfile prof;
  prof.name = CORBA::string_dup("one-port");
  prof.connector_id = CORBA::string_dup("");
  prof.ports.length(1);
  // getPortRef() lends its reference, while the sequence releases its elements when destroyed,
  // hence the duplicate.
  prof.ports[0] = RTC::PortService::_duplicate(port);
  qtest::addProperty(prof, "dataport.interface_type", "corba_cdr");
  qtest::addProperty(prof, "dataport.dataflow_type", "push");
  return prof;
}

// A tool that connects the OutPort alone and hands it the InPort reference.
TEST_F(PortConnection, InportRefAloneConnectsAndOneThatIsNoObjectIsDroppedAtTheFirstWrite)
{
  struct Case { bool objectRef; bool writeOk; };
  // In both cases connect() succeeds. They differ at the first write, which delivers through a
  // real reference and fails on a string.
  const Case cases[] = {{true, true}, {false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.objectRef ? "object reference" : "string");
    RTC::ConnectorProfile prof = onePortConnector(a->out.getPortRef());
    if (c.objectRef) {
      // The InPort's own InPortCdr, taken from a connection made to it alone.
      RTC::ConnectorProfile inProf = onePortConnector(b->in.getPortRef());
      // Connecting the InPort by itself makes it add its own reference to inProf. This connection
      // stays open until the end of the case, so the InPort still has a connector when the sample
      // arrives.
      ASSERT_EQ(RTC::RTC_OK, b->in.getPortRef()->connect(inProf));
      for (CORBA::ULong i = 0; i < inProf.properties.length(); ++i) {
        if (std::string(inProf.properties[i].name) == "dataport.corba_cdr.inport_ref") {
          CORBA::ULong len = prof.properties.length();
          // Growing the sequence keeps the entries already there and adds one blank slot for the
          // copied property.
          prof.properties.length(len + 1);
          prof.properties[len] = inProf.properties[i];
        }
      }
    } else {
      // The key is the expected one but its Any holds a string. connect() accepts that, so the
      // error surfaces when the OutPort first needs the object.
      qtest::addProperty(prof, "dataport.corba_cdr.inport_ref", "not an object");
    }
    ASSERT_EQ(RTC::RTC_OK, a->out.getPortRef()->connect(prof));
    EXPECT_EQ(1u, qtest::connections(a->out));
    RTC::TimedDoubleSeq sample = qtest::makeSample(4);
    EXPECT_EQ(c.writeOk, a->out.write(sample));
    // The failed write removes the connector, so the count falls from 1 to 0. The profile list is
    // checked below as well.
    EXPECT_EQ(c.objectRef ? 1u : 0u, qtest::connections(a->out));
    if (c.objectRef) {
      EXPECT_TRUE(b->in.read());
      EXPECT_EQ(1004u, b->inValue.tm.sec);
      // Two separate one-port connections exist here, each known to one port alone, so both ports
      // have to be told to disconnect.
      EXPECT_EQ(RTC::RTC_OK, a->out.getPortRef()->disconnect_all());
      EXPECT_EQ(RTC::RTC_OK, b->in.getPortRef()->disconnect_all());
    } else {
      RTC::ConnectorProfileList_var left = a->out.getPortRef()->get_connector_profiles();
      EXPECT_EQ(0u, left->length());
    }
  }
  // No reference at all: refused.
  RTC::ConnectorProfile none = onePortConnector(a->out.getPortRef());
  // A missing reference is noticed at connect time, unlike a reference of the wrong type, which
  // passed above.
  EXPECT_EQ(RTC::BAD_PARAMETER, a->out.getPortRef()->connect(none));
  EXPECT_EQ(0u, qtest::connections(a->out));
}

TEST_F(PortConnection, BufferFullAndEmptyPolicies)
{
  struct Case {
    const char* full;
    const char* empty;
    std::vector<bool> writes;
    std::vector<int> received;
    bool readAfterDrain;
  };
  // Samples 0, 1 and 2 go into a buffer of two. With overwrite the third write succeeds and pushes
  // out 0, leaving {1, 2}; with do_nothing the third write fails and {0, 1} stays. The last field
  // is what read() returns once the buffer is drained: readback repeats the last sample,
  // do_nothing fails.
  const Case cases[] = {
    {"overwrite", "readback", {true, true, true}, {1, 2}, true},
    {"do_nothing", "do_nothing", {true, true, false}, {0, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.full);
    RTC::ConnectorProfile prof = qtest::dataConnector(a->out.getPortRef(), b->in.getPortRef());
    qtest::addProperty(prof, "dataport.buffer.length", "2");
    qtest::addProperty(prof, "dataport.inport.buffer.write.full_policy", c.full);
    qtest::addProperty(prof, "dataport.buffer.read.empty_policy", c.empty);
    ASSERT_EQ(RTC::RTC_OK, a->out.getPortRef()->connect(prof));
    for (int i = 0; i < 3; ++i) {
      RTC::TimedDoubleSeq sample = qtest::makeSample(i);
      EXPECT_EQ(c.writes[i], a->out.write(sample)) << i;
    }
#if QUILLON_BUNDLED_MIDDLEWARE
    // The stand-in also keeps each connector's result of the last write.
    std::vector<RTC::DataPortStatus::Enum> status = a->out.getStatusList();
    ASSERT_EQ(1u, status.size());
    // The status of the third write is the one left: PORT_OK where overwrite made room, SEND_FULL
    // where do_nothing refused it.
    EXPECT_EQ(c.writes[2] ? RTC::DataPortStatus::PORT_OK : RTC::DataPortStatus::SEND_FULL, status[0]);
#endif
    EXPECT_EQ(1u, qtest::connections(a->out));  // a full buffer keeps the connection
    EXPECT_EQ(c.received, readAll(b->in, b->inValue));
    // readAll() stopped as soon as isNew() turned false, so this extra read() meets an empty
    // buffer and shows the empty policy at work.
    EXPECT_EQ(c.readAfterDrain, b->in.read());
    // The connection must go before the next case, or the following writes would reach two
    // connectors with different policies.
    EXPECT_EQ(RTC::RTC_OK, a->out.getPortRef()->disconnect_all());
  }
}

TEST_F(PortConnection, EveryNewConnectionReinitialisesTheSharedBuffer)
{
  RTC::ConnectorProfile first = qtest::dataConnector(a->out.getPortRef(), b->in.getPortRef());
  qtest::addProperty(first, "dataport.buffer.length", "1");
  ASSERT_EQ(RTC::RTC_OK, a->out.getPortRef()->connect(first));
  RTC::TimedDoubleSeq sample = qtest::makeSample(1);
  ASSERT_TRUE(a->out.write(sample));
  // Sample 1 is left unread on purpose: the second connection must be seen to discard it.
  EXPECT_TRUE(b->in.isNew());

  // The other component's OutPort also feeds b.in, with a longer buffer.
  RTC::ConnectorProfile second = qtest::dataConnector(b->out.getPortRef(), b->in.getPortRef());
  qtest::addProperty(second, "dataport.buffer.length", "4");
  // Connecting another writer rebuilds the InPort's buffer, so the waiting sample is lost although
  // its own connection stays up.
  ASSERT_EQ(RTC::RTC_OK, b->in.getPortRef()->connect(second));
  EXPECT_TRUE(b->in.isEmpty());
  for (int i = 0; i < 4; ++i) {
    RTC::TimedDoubleSeq s = qtest::makeSample(i);
    // Even numbers go out through a, odd ones through b. All four writes fit only because the
    // length is now 4 and no longer 1, and reading 0 to 3 in order shows that both connections
    // fill the same buffer.
    ASSERT_TRUE((i % 2 ? b->out : a->out).write(s));
  }
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), readAll(b->in, b->inValue));
}

// A "new" publisher's thread runs from the connection on, whatever the
// writer's state, and pushes when a write wakes it while it waits. The wake-up
// has no flag behind it: writes while it pushes (or before it first waits,
// right after the connection) wake nobody, and their samples wait for a later
// write, which is why each write below comes once the thread waits again.
TEST_F(PortConnection, NewPublisherPushesWhenAWriteWakesItWhateverTheWritersState)
{
  RTC::ConnectorProfile prof = qtest::dataConnector(a->out.getPortRef(), b->in.getPortRef(), "new");
  // With "all" one push sends everything that has piled up, so samples whose write woke nobody go
  // out with a later one.
  qtest::addProperty(prof, "dataport.publisher.push_policy", "all");
  // Six samples are sent in all, so 16 places leave no chance of a full buffer disturbing the
  // result.
  qtest::addProperty(prof, "dataport.inport.buffer.length", "16");
  ASSERT_EQ(RTC::RTC_OK, a->out.getPortRef()->connect(prof));
  const auto idle = std::chrono::milliseconds(200);
  std::vector<int> got;
  // Polls until the given sample is the latest one received. Each poll drains the port and appends
  // to got, so samples that arrive over several polls are collected and none is dropped. got is
  // not cleared between calls and ends up holding the whole history.
  auto receiveUpTo = [&](int last) {
    return qtest::waitUntil([&] {
      std::vector<int> more = readAll(b->in, b->inValue);
      got.insert(got.end(), more.begin(), more.end());
      return !got.empty() && got.back() == last;
    });
  };
  // Gives the new publisher's thread time to reach its first wait; a write before that would wake
  // nobody.
  std::this_thread::sleep_for(idle);
  // Inactive writer: three writes in a row, then one more once all is quiet,
  // which pushes whatever the first wake-up left behind.
  for (int i = 0; i < 3; ++i) {
    RTC::TimedDoubleSeq sample = qtest::makeSample(i);
    EXPECT_TRUE(a->out.write(sample));
  }
  std::this_thread::sleep_for(idle);
  RTC::TimedDoubleSeq sample = qtest::makeSample(3);
  EXPECT_TRUE(a->out.write(sample));
  EXPECT_TRUE(receiveUpTo(3));
  // The full list is compared, so a sample lost, repeated or out of order fails, however the first
  // three were split over pushes.
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), got);

  // Active, then deactivated again: pushed all the same.
  ASSERT_TRUE(qtest::activate(a->getObjRef()));
  // Sleeping again makes sure the thread is back in its wait after the previous push, since sample
  // 4 has no later write to carry it along.
  std::this_thread::sleep_for(idle);
  sample = qtest::makeSample(4);
  EXPECT_TRUE(a->out.write(sample));
  EXPECT_TRUE(receiveUpTo(4));
  ASSERT_TRUE(qtest::deactivate(a->getObjRef()));
  std::this_thread::sleep_for(idle);
  sample = qtest::makeSample(5);
  EXPECT_TRUE(a->out.write(sample));
  EXPECT_TRUE(receiveUpTo(5));
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5}), got);
}

// The push policies, and when each publisher pushes. Both push from the
// connection on, while the writer is inactive too. A "new" one pushes at each
// write that finds its thread waiting, so each write here comes once it waits
// again, and the policy picks among one sample per wake ("skip" counts across
// pushes: skip_count skipped before each one sent). A "periodic" one pushes at
// its rate, also after its writer was activated and deactivated again.
TEST_F(PortConnection, PushPoliciesOfThreadedPublishers)
{
  struct Case { const char* subscription; const char* policy; const char* skip; std::vector<int> expected; };
  // In the "skip" case a count of 1 drops one sample before each one sent: 0 is skipped, 1 sent, 2
  // skipped, 3 sent, 4 skipped, which leaves {1, 3}. Under "new" and "all" each wake finds a
  // single sample, so both deliver all five.
  const Case cases[] = {
    {"new", "new", "0", {0, 1, 2, 3, 4}},
    {"new", "skip", "1", {1, 3}},
    {"new", "all", "0", {0, 1, 2, 3, 4}},
    {"periodic", "fifo", "0", {0, 1, 2, 3, 4}},
    {"periodic", "all", "0", {0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.subscription << "/" << c.policy);
    const bool periodic = std::string(c.subscription) == "periodic";
    RTC::ConnectorProfile prof = qtest::dataConnector(a->out.getPortRef(), b->in.getPortRef(), c.subscription);
    qtest::addProperty(prof, "dataport.publisher.push_policy", c.policy);
    qtest::addProperty(prof, "dataport.publisher.skip_count", c.skip);
    qtest::addProperty(prof, "dataport.publisher.push_rate", "200");
    qtest::addProperty(prof, "dataport.inport.buffer.length", "16");
    ASSERT_EQ(RTC::RTC_OK, a->out.getPortRef()->connect(prof));
    std::vector<int> got;
    // Drains the port until at least count samples have come in since got was last empty. The
    // count is a lower bound: anything extra stays in got and makes the later comparison fail.
    auto receive = [&](size_t count) {
      return qtest::waitUntil([&] {
        std::vector<int> more = readAll(b->in, b->inValue);
        got.insert(got.end(), more.begin(), more.end());
        return got.size() >= count;
      });
    };
    for (int i = 0; i < 5; ++i) {
      // Only the "new" publisher needs the pause, because its thread has to be waiting when a
      // write comes. The periodic one runs on its own clock and gets the five writes in a burst.
      if (!periodic) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      RTC::TimedDoubleSeq sample = qtest::makeSample(i);
      EXPECT_TRUE(a->out.write(sample));
    }
    EXPECT_TRUE(receive(c.expected.size()));
    // Nothing more comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // A count of 0 is met at once, so this is a single drain that picks up any unexpected late
    // sample before the comparison.
    EXPECT_TRUE(receive(0));
    EXPECT_EQ(c.expected, got);
    if (periodic) {
      ASSERT_TRUE(qtest::activate(a->getObjRef()));
      ASSERT_TRUE(qtest::deactivate(a->getObjRef()));
      // Starting from an empty list lets receive(3) count just the samples written after the
      // deactivation.
      got.clear();
      for (int i = 5; i < 8; ++i) {
        RTC::TimedDoubleSeq sample = qtest::makeSample(i);
        EXPECT_TRUE(a->out.write(sample));
      }
      EXPECT_TRUE(receive(3));
      EXPECT_EQ((std::vector<int>{5, 6, 7}), got);
    }
    // The publisher of this case must be gone before the next one connects, or each write would be
    // delivered twice.
    EXPECT_EQ(RTC::RTC_OK, a->out.getPortRef()->disconnect_all());
  }
}

}  // namespace

namespace {

TEST_F(PortConnection, ConnectionLimitOfAnInPort)
{
  RTC::TimedDoubleSeq value;
  // The port is bound to value, which is declared first and so outlives it.
  RTC::InPort<RTC::TimedDoubleSeq> limited("limited", value);
  coil::Properties prop;
  prop.setProperty("connection_limit", "1");
  // The limit has to be in the properties handed to init(), before the first connection is made.
  limited.init(prop);

  RTC::ConnectorProfile first = qtest::dataConnector(a->out.getPortRef(), limited.getPortRef());
  ASSERT_EQ(RTC::RTC_OK, a->out.getPortRef()->connect(first));
  RTC::ConnectorProfile second = qtest::dataConnector(b->out.getPortRef(), limited.getPortRef());
  // The refusal comes from the InPort, but the caller sees it as the result of the OutPort's
  // connect().
  EXPECT_EQ(RTC::RTC_ERROR, b->out.getPortRef()->connect(second));
  // b's OutPort took part in the failed attempt and must not be left with a connector of its own.
  EXPECT_EQ(0u, qtest::connections(b->out));

  RTC::TimedDoubleSeq sample = qtest::makeSample(8);
  // The refused attempt must leave the first connection working, so a sample is sent through it.
  EXPECT_TRUE(a->out.write(sample));
  EXPECT_TRUE(limited.read());
  EXPECT_EQ(1008u, value.tm.sec);
  // limited is local to this test, so its connection is ended here, while the port still exists.
  // This frees a's OutPort too.
  EXPECT_EQ(RTC::RTC_OK, limited.getPortRef()->disconnect_all());
  EXPECT_EQ(0u, qtest::connections(a->out));
}

TEST(Timestamp, SetsWallClockSecondsAndMicrosecondNanos)
{
  RTC::TimedDoubleSeq sample;
  // The clock is read before and after the call, so the test holds even if a second boundary
  // passes in between.
  const time_t before = time(nullptr);
  setTimestamp(sample);
  const time_t after = time(nullptr);
  EXPECT_GE(static_cast<time_t>(sample.tm.sec), before);
  EXPECT_LE(static_cast<time_t>(sample.tm.sec), after);
  EXPECT_LT(sample.tm.nsec, 1000000000u);
  // The stamp has microsecond resolution, so the nanoseconds are a multiple of 1000, such as
  // 123456000.
  EXPECT_EQ(0u, sample.tm.nsec % 1000);
}

}  // namespace

namespace {

struct CountReads : RTC::OnRead<RTC::TimedDoubleSeq> {
  int calls = 0;
  void operator()() override { ++calls; }
};
// Flips the sign of the first element, which marks a sample as converted on the reading side. It
// works on a copy, since the input is const.
struct NegateOnRead : RTC::OnReadConvert<RTC::TimedDoubleSeq> {
  RTC::TimedDoubleSeq operator()(const RTC::TimedDoubleSeq& v) override
  {
    RTC::TimedDoubleSeq out(v);
    out.data[0] = -v.data[0];
    return out;
  }
};
// Notes the seconds of each sample it is shown, which tells whether the callback saw it before or
// after conversion.
struct RecordWrites : RTC::OnWrite<RTC::TimedDoubleSeq> {
  std::vector<CORBA::ULong> secs;
  void operator()(const RTC::TimedDoubleSeq& v) override { secs.push_back(v.tm.sec); }
};
// Adds 100 to the seconds, which marks a sample as converted on the writing side: 1002 becomes
// 1102.
struct ShiftOnWrite : RTC::OnWriteConvert<RTC::TimedDoubleSeq> {
  int calls = 0;
  RTC::TimedDoubleSeq operator()(const RTC::TimedDoubleSeq& v) override
  {
    ++calls;
    RTC::TimedDoubleSeq out(v);
    out.tm.sec = v.tm.sec + 100;
    return out;
  }
};

TEST_F(PortConnection, CallbacksAndStreamOperators)
{
  CountReads reads;
  NegateOnRead negate;
  RecordWrites writes;
  ShiftOnWrite shift;
  // The ports are given the addresses of these local objects, so the test detaches them at its
  // end, before they are destroyed.
  b->in.setOnRead(&reads);
  b->in.setOnReadConvert(&negate);
  a->out.setOnWrite(&writes);
  a->out.setOnWriteConvert(&shift);

  EXPECT_FALSE(b->in.read());  // no connection: the callback still runs
  EXPECT_EQ(1, reads.calls);
  // Without a connection the on-write callback runs, the conversion not.
  RTC::TimedDoubleSeq unsent = qtest::makeSample(1);
  // The write fails for lack of a connection, yet the callback has seen the sample. The conversion
  // belongs to the sending step, which is not reached.
  EXPECT_FALSE(a->out.write(unsent));
  EXPECT_EQ(std::vector<CORBA::ULong>{1001}, writes.secs);
  EXPECT_EQ(0, shift.calls);
  writes.secs.clear();

  RTC::ConnectorProfile prof = qtest::dataConnector(a->out.getPortRef(), b->in.getPortRef());
  ASSERT_EQ(RTC::RTC_OK, a->out.getPortRef()->connect(prof));
  RTC::TimedDoubleSeq sample = qtest::makeSample(2);
  EXPECT_TRUE(a->out << sample);
  // The callback saw 1002, not 1102, so it gets the sample as the caller wrote it.
  EXPECT_EQ(std::vector<CORBA::ULong>{1002}, writes.secs);
  EXPECT_EQ(1, shift.calls);

  RTC::TimedDoubleSeq got;
  b->in >> got;
  // The stream operator runs the read callback like read() does: one call from the failed read
  // above and one from here.
  EXPECT_EQ(2, reads.calls);
  // Both conversions show in the result: sample 2 left with second 1002 + 100 = 1102, and its
  // first element 2 was negated on arrival.
  EXPECT_EQ(1102u, got.tm.sec);
  EXPECT_EQ(-2.0, got.data[0]);

  // The bound variable through the type-independent base, as writeAll
  // sends it; the profile keeps the sample as written, before conversion.
  a->outValue = qtest::makeSample(3);
  RTC::OutPortBase& base = a->out;
  // write() without an argument sends the variable bound to the port, here outValue with sample 3,
  // and goes through the same conversion, hence 1103 on the other side.
  EXPECT_TRUE(base.write());
  EXPECT_TRUE(b->in.read());
  EXPECT_EQ(1103u, b->inValue.tm.sec);
  RTC::TimedDoubleSeq kept;
  ASSERT_TRUE(dataValue(a->out.getPortRef(), kept));
  EXPECT_EQ(1003u, kept.tm.sec);
  // Detaches the callbacks while they still exist, as the ports belong to the fixture and outlive
  // this function's locals.
  b->in.setOnRead(nullptr);
  b->in.setOnReadConvert(nullptr);
  a->out.setOnWrite(nullptr);
  a->out.setOnWriteConvert(nullptr);
}

}  // namespace

namespace {

TEST_F(PortConnection, PortConfigurationIsListedAndUsedByConnections)
{
  RTC::TimedDoubleSeq value;
  RTC::InPort<RTC::TimedDoubleSeq> port("configured", value);
  coil::Properties prop;
  prop.setProperty("buffer.length", "2");
  prop.setProperty("buffer.write.full_policy", "do_nothing");
  port.init(prop);
  RTC::PortProfile_var profile = port.getPortRef()->get_port_profile();
  // The two configured keys appear in the middle of the list, after the subscription type and
  // before the dataflow and interface types.
  EXPECT_EQ((std::vector<std::string>{"port.port_type", "dataport.data_type",
                                      "dataport.subscription_type", "buffer.length",
                                      "buffer.write.full_policy", "dataport.dataflow_type",
                                      "dataport.interface_type"}),
            propertyNames(profile->properties));
  EXPECT_EQ("2", qtest::findProperty(profile->properties, "buffer.length"));

  RTC::ConnectorProfile prof = qtest::dataConnector(a->out.getPortRef(), port.getPortRef());
  ASSERT_EQ(RTC::RTC_OK, a->out.getPortRef()->connect(prof));
  std::vector<bool> results;
  // This test adds no buffer settings to the connector profile, so the port's own apply: two
  // samples fit, and do_nothing refuses the third.
  for (int i = 0; i < 3; ++i) {
    RTC::TimedDoubleSeq sample = qtest::makeSample(i);
    results.push_back(a->out.write(sample));
  }
  EXPECT_EQ((std::vector<bool>{true, true, false}), results);
  // port goes away at the end of the test, so it is disconnected from a's longer-lived OutPort
  // first.
  EXPECT_EQ(RTC::RTC_OK, port.getPortRef()->disconnect_all());
}

}  // namespace

namespace {

TEST_F(PortConnection, PullReadsFromTheOutPortsBuffer)
{
  // Emptied, the OutPort's buffer reads back its last sample (1.1.2's
  // default read.empty_policy, readback), as often as asked, unless the
  // connection chooses another policy.
  struct Case { bool inFirst; const char* emptyPolicy; bool readsBack; };
  const Case cases[] = {{true, nullptr, true}, {false, nullptr, true}, {true, "do_nothing", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.inFirst << " " << (c.emptyPolicy ? c.emptyPolicy : "default"));
    RTC::PortService_ptr in = b->in.getPortRef();
    RTC::PortService_ptr out = a->out.getPortRef();
    RTC::ConnectorProfile prof = c.inFirst ? qtest::dataConnector(in, out) : qtest::dataConnector(out, in);
    for (CORBA::ULong i = 0; i < prof.properties.length(); ++i) {
      // The existing entry is changed in place; appending another would leave two values under one
      // name.
      if (std::string(prof.properties[i].name) == "dataport.dataflow_type") prof.properties[i].value <<= "pull";
    }
    if (c.emptyPolicy != nullptr) qtest::addProperty(prof, "dataport.buffer.read.empty_policy", c.emptyPolicy);
    ASSERT_EQ(RTC::RTC_OK, in->connect(prof));
    // In a pull connection the roles swap: the OutPort offers the object that is called, and no
    // InPort reference is published.
    EXPECT_EQ(0u, qtest::findProperty(prof.properties, "dataport.corba_cdr.outport_ior").find("IOR:"));
    EXPECT_EQ("", qtest::findProperty(prof.properties, "dataport.corba_cdr.inport_ior"));

    b->inValue = qtest::makeSample(50);
    // Readback needs a last sample to repeat, so before the first write read() fails in all three
    // cases and leaves sample 50 in place.
    EXPECT_FALSE(b->in.read());  // nothing written yet
    EXPECT_EQ(1050u, b->inValue.tm.sec);
    for (int i = 0; i < 2; ++i) {
      RTC::TimedDoubleSeq sample = qtest::makeSample(i);
      EXPECT_TRUE(a->out.write(sample));
    }
    // isNew() speaks for the InPort's side alone, so it stays false although two samples are ready
    // and the next read() succeeds.
    EXPECT_FALSE(b->in.isNew());  // pulled samples wait at the OutPort
    ASSERT_TRUE(b->in.read());
    EXPECT_EQ(1000u, b->inValue.tm.sec);
    ASSERT_TRUE(b->in.read());
    EXPECT_EQ(1001u, b->inValue.tm.sec);
    for (int again = 0; again < 2; ++again) {
      // The seconds are cleared before each attempt, so 1001 proves that sample 1 was delivered
      // again, and a remaining 0 that the do_nothing policy left the variable alone.
      b->inValue.tm.sec = 0;
      EXPECT_EQ(c.readsBack, b->in.read());
      EXPECT_EQ(c.readsBack ? 1001u : 0u, b->inValue.tm.sec);
    }

    ASSERT_EQ(RTC::RTC_OK, out->disconnect(prof.connector_id));
    EXPECT_EQ(0u, qtest::connections(a->out));
    EXPECT_EQ(0u, qtest::connections(b->in));
  }
}

}  // namespace

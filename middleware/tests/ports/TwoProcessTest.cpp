// Ports of a component in another process (ports_test_server), connected
// by this process acting as a third party with object references only.
#include "TestHelpers.h"
#include "tests/support/TestSupport.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using qtest::PortsTestComponent;

// Connects ports of a component in a spawned server process with ports of a component in this one,
// and checks what crosses. Server starts the process, takes the component's object reference from
// its output, and from then on has two channels: text commands with counted replies, and CORBA
// calls on the remote ports. The fixture gives each test its own server and local component. A
// test connects the ports first, then has one side write and reads on the other; some kill the
// process in between to see how the surviving side cleans up.
class Server {
 public:
  // extraConf: rtc.conf lines of the server only ("" = this process's file).
  explicit Server(const std::string& extraConf = "")
  {
    // RTC_MANAGER_CONFIG has to be set in this process before a Server is built, since a
    // std::string cannot be made from a null pointer.
    std::string conf = getenv("RTC_MANAGER_CONFIG");
    if (!extraConf.empty()) conf = qtest::writeRtcConf(dir_, "", extraConf);
    process_.reset(new qtest::BackgroundProcess({qtest::binDir() + "/ports_test_server"},
                                                {"RTC_MANAGER_CONFIG=" + conf}));
    // Both early returns leave rtc_ nil instead of throwing, so a user has to test rtc() for nil
    // before asking for a port.
    if (!process_->waitForOutput("\n", 20.0)) return;
    std::string out = process_->out();
    std::string::size_type at = out.find("IOR=");
    if (at == std::string::npos) return;
    // The reference runs from behind "IOR=" to the end of that line. For "IOR=IOR:01\n" at offset
    // 0 the newline is at 10, so the length is 10 - 0 - 4 = 6 and ior is "IOR:01".
    std::string ior = out.substr(at + 4, out.find('\n', at) - at - 4);
    CORBA::Object_var obj = RTC::Manager::instance().getORB()->string_to_object(ior.c_str());
    rtc_ = RTC::RTObject::_narrow(obj);
    name_ = qtest::findPortOwnerName(rtc_);
  }

  // The reference is lent: rtc_ keeps owning it, so a caller must neither release it nor use it
  // after the Server is gone.
  RTC::RTObject_ptr rtc() const { return rtc_.in(); }
  RTC::PortService_ptr port(const std::string& shortName) const
  {
    // Full port names start with the name found in the constructor, so a test can ask for "in"
    // without knowing which instance name the server's component got.
    return qtest::findPort(rtc_, name_ + "." + shortName);
  }

  // Sends a command and waits for the count-th line starting with reply.
  bool command(const std::string& line, const std::string& reply)
  {
    // The output keeps growing and earlier replies stay in it, so the old count is taken before
    // the line is sent. Counted afterwards, a quick reply would already be included and the wait
    // would run its full 20 s. With two "read-done" in the output, the call returns true at the
    // third.
    int before = qtest::countOf(process_->out(), reply);
    process_->writeLine(line);
    return qtest::waitUntil([&] { return qtest::countOf(process_->out(), reply) > before; }, 20.0);
  }
  std::string out() const { return process_->out(); }
  void kill()
  {
    // The wait lets the process be gone before the test goes on, so that the next call to it meets
    // a dead peer and not a dying one.
    process_->kill();
    process_->wait(10.0);
  }

 private:
  // Members are destroyed in reverse order: the reference goes first, then the process, and last
  // the directory that may hold the process's configuration file.
  qtest::TempDir dir_;
  std::unique_ptr<qtest::BackgroundProcess> process_;
  RTC::RTObject_var rtc_;
  std::string name_;
};

class TwoProcess : public ::testing::Test {
 protected:
  void SetUp() override
  {
    local = qtest::createComponent();
    ASSERT_NE(nullptr, local);
    server.reset(new Server());
    ASSERT_FALSE(CORBA::is_nil(server->rtc())) << server->out();
  }
  // This runs even when an assertion in SetUp failed, so local may still be null here. The
  // component is not deleted by the fixture; exit() ends it.
  void TearDown() override
  {
    server.reset();
    if (local) local->exit();
  }

  PortsTestComponent* local = nullptr;
  std::unique_ptr<Server> server;
};

TEST_F(TwoProcess, SamplesCrossInBothDirectionsInOrderWithTimestamps)
{
  RTC::PortService_var remoteOut = server->port("out");
  RTC::PortService_var remoteIn = server->port("in");
  ASSERT_FALSE(CORBA::is_nil(remoteOut));
  ASSERT_FALSE(CORBA::is_nil(remoteIn));

  RTC::ConnectorProfile toLocal = qtest::dataConnector(remoteOut, local->in.getPortRef());
  // The connection is requested from the remote port here and from the local one further down, so
  // both are tried as the entry point.
  ASSERT_EQ(RTC::RTC_OK, remoteOut->connect(toLocal));
  ASSERT_TRUE(server->command("write 5", "wrote 5"));
  std::vector<CORBA::ULong> secs, nsecs;
  // Nothing waits in this loop: by the time "wrote 5" is seen, the five samples must already be in
  // the local buffer. Sample i carries 1000 + i seconds and 500 + i nanoseconds, so the last one
  // reads 1004 and 504.
  while (local->in.isNew()) {
    ASSERT_TRUE(local->in.read());
    secs.push_back(local->inValue.tm.sec);
    nsecs.push_back(local->inValue.tm.nsec);
  }
  EXPECT_EQ((std::vector<CORBA::ULong>{1000, 1001, 1002, 1003, 1004}), secs);
  EXPECT_EQ((std::vector<CORBA::ULong>{500, 501, 502, 503, 504}), nsecs);

  RTC::ConnectorProfile toRemote = qtest::dataConnector(remoteIn, local->out.getPortRef());
  ASSERT_EQ(RTC::RTC_OK, local->out.getPortRef()->connect(toRemote));
  for (int i = 0; i < 3; ++i) {
    RTC::TimedDoubleSeq sample = qtest::makeSample(i);
    EXPECT_TRUE(local->out.write(sample));
  }
  ASSERT_TRUE(server->command("read", "read-done"));
  const std::string out = server->out();
  // One search for the whole block shows more than three separate ones would: the samples are
  // adjacent, in order, and followed directly by the end of the read.
  EXPECT_NE(std::string::npos, out.find("got 1000 500 0\ngot 1001 501 1\ngot 1002 502 2\nread-done"))
      << out;
}

TEST_F(TwoProcess, ThreadedPublishersPushToAnotherProcessWhileActive)
{
  RTC::PortService_var remoteIn = server->port("in");
  // Both rounds use the same two components, which is why each ends by deactivating the writer and
  // removing its connections. A connection left from the first round would deliver the second
  // round's samples twice.
  for (const char* subscription : {"new", "periodic"}) {
    SCOPED_TRACE(subscription);
    RTC::ConnectorProfile prof = qtest::dataConnector(local->out.getPortRef(), remoteIn, subscription);
    qtest::addProperty(prof, "dataport.publisher.push_policy", "all");
    qtest::addProperty(prof, "dataport.publisher.push_rate", "100");
    ASSERT_EQ(RTC::RTC_OK, remoteIn->connect(prof));
    ASSERT_TRUE(qtest::activate(local->getObjRef()));
    for (int i = 0; i < 3; ++i) {
      RTC::TimedDoubleSeq sample = qtest::makeSample(i);
      EXPECT_TRUE(local->out.write(sample));
    }
    // The pushes come from another thread, so "read" is repeated until three more "got " lines
    // have appeared than there were at this point.
    const int before = qtest::countOf(server->out(), "got ");
    EXPECT_TRUE(qtest::waitUntil([&] {
      server->command("read", "read-done");
      return qtest::countOf(server->out(), "got ") - before >= 3;
    }));
    const std::string out = server->out();
    // Both rounds send the same values, so the search runs backwards: the last "got 1000 500 0"
    // belongs to this round, and the tail from there leaves out the lines of the round before.
    const std::string::size_type first = out.rfind("got 1000 500 0\n");
    ASSERT_NE(std::string::npos, first) << out;
    const std::string tail = out.substr(first);
    EXPECT_NE(std::string::npos, tail.find("got 1001 501 1\n")) << out;
    EXPECT_NE(std::string::npos, tail.find("got 1002 502 2\n")) << out;
    EXPECT_LT(tail.find("got 1001"), tail.find("got 1002"));
    ASSERT_TRUE(qtest::deactivate(local->getObjRef()));
    EXPECT_EQ(RTC::RTC_OK, local->out.getPortRef()->disconnect_all());
  }
}

TEST_F(TwoProcess, PullFetchesSamplesFromAnotherProcess)
{
  RTC::PortService_var remoteOut = server->port("out");
  RTC::ConnectorProfile prof = qtest::dataConnector(local->in.getPortRef(), remoteOut);
  // The helper's profile is turned into a pull connection by replacing this one value in place;
  // its other properties stay. The samples then wait on the remote side until read() here fetches
  // them.
  for (CORBA::ULong i = 0; i < prof.properties.length(); ++i) {
    if (std::string(prof.properties[i].name) == "dataport.dataflow_type") prof.properties[i].value <<= "pull";
  }
  ASSERT_EQ(RTC::RTC_OK, remoteOut->connect(prof));
  ASSERT_TRUE(server->command("write 2", "wrote 2"));
  ASSERT_TRUE(local->in.read());
  EXPECT_EQ(1000u, local->inValue.tm.sec);
  ASSERT_TRUE(local->in.read());
  EXPECT_EQ(1001u, local->inValue.tm.sec);
  // The OutPort's buffer reads back its last sample once emptied.
  local->inValue.tm.sec = 0;
  // The seconds were set to 0 just before, so 1001 can only come from this read and not from what
  // the previous one left behind.
  ASSERT_TRUE(local->in.read());
  EXPECT_EQ(1001u, local->inValue.tm.sec);
}

TEST_F(TwoProcess, LargeCameraImageCrossesProcesses)
{
  RTC::CameraImage expected;
  qtest::fillImage(expected, 1280, 720);
  // The server fills an image of the same size by itself, so equal checksums show that the pixels
  // survived the trip without sending a reference copy.
  const unsigned long long sum = qtest::checksum(expected);

  RTC::PortService_var remoteOut = server->port("imageOut");
  RTC::ConnectorProfile toLocal = qtest::dataConnector(remoteOut, local->imageIn.getPortRef());
  ASSERT_EQ(RTC::RTC_OK, remoteOut->connect(toLocal));
  ASSERT_TRUE(server->command("image 1280 720", "image 1"));
  ASSERT_TRUE(local->imageIn.read());
  EXPECT_EQ(1280, local->imageInValue.width);
  EXPECT_EQ(720, local->imageInValue.height);
  EXPECT_EQ(1280u * 720u * 3u, local->imageInValue.pixels.length());
  EXPECT_EQ(sum, qtest::checksum(local->imageInValue));

  RTC::PortService_var remoteIn = server->port("imageIn");
  RTC::ConnectorProfile toRemote = qtest::dataConnector(local->imageOut.getPortRef(), remoteIn);
  ASSERT_EQ(RTC::RTC_OK, remoteIn->connect(toRemote));
  EXPECT_TRUE(local->imageOut.write(expected));
  ASSERT_TRUE(server->command("readimage", "imagein "));
  std::ostringstream line;
  // The closing newline stops a longer number that merely begins with the same digits from
  // matching.
  line << "imagein 1280 720 " << sum << "\n";
  EXPECT_NE(std::string::npos, server->out().find(line.str())) << server->out();
}

// Each round writes all its images before the first is read, so that the
// buffer's slots and the storage a put is received into change hands between
// payloads of other sizes; every image arrives whole, in order, and the last
// one is read again when nothing new came.
TEST_F(TwoProcess, ImagesOfChangingSizesArriveWholeInOrder)
{
  struct Size { int width, height; };
  const std::vector<std::vector<Size>> rounds = {
    {{320, 240}},
    {{640, 480}, {16, 12}, {800, 600}},
    {{2, 2}, {1280, 720}},
    {{64, 48}, {64, 48}, {1, 1}, {320, 240}},
  };
  RTC::PortService_var remoteOut = server->port("imageOut");
  RTC::ConnectorProfile toLocal = qtest::dataConnector(remoteOut, local->imageIn.getPortRef());
  ASSERT_EQ(RTC::RTC_OK, remoteOut->connect(toLocal));
  int seed = 0;
  unsigned long long last = 0;
  for (const std::vector<Size>& round : rounds) {
    std::vector<unsigned long long> sums;
    for (const Size& size : round) {
      RTC::CameraImage expected;
      // The seed rises with every image and is also sent to the server, so the two 64x48 images
      // differ in content and a swapped or stale one is noticed.
      qtest::fillImage(expected, size.width, size.height, ++seed);
      sums.push_back(qtest::checksum(expected));
      std::ostringstream command;
      command << "image " << size.width << " " << size.height << " " << seed;
      ASSERT_TRUE(server->command(command.str(), "image 1")) << server->out();
    }
    for (size_t i = 0; i < round.size(); ++i) {
      SCOPED_TRACE(std::to_string(round[i].width) + "x" + std::to_string(round[i].height));
      ASSERT_TRUE(local->imageIn.isNew());
      ASSERT_TRUE(local->imageIn.read());
      EXPECT_EQ(round[i].width, local->imageInValue.width);
      EXPECT_EQ(round[i].height, local->imageInValue.height);
      EXPECT_EQ(static_cast<CORBA::ULong>(round[i].width * round[i].height * 3), local->imageInValue.pixels.length());
      EXPECT_EQ(sums[i], qtest::checksum(local->imageInValue));
    }
    // As many reads as writes must empty the buffer; an image left over would shift every
    // comparison of the next round.
    EXPECT_FALSE(local->imageIn.isNew());
    last = sums.back();
  }
  // Emptying the pixels first means the checksum can match only if the read fills them again, here
  // with the tenth image, 320x240 made with seed 10.
  local->imageInValue.pixels.length(0);
  ASSERT_TRUE(local->imageIn.read());
  EXPECT_EQ(last, qtest::checksum(local->imageInValue));
}

TEST(TwoProcessLimits, ImageAboveThePeersMessageLimitDropsThatConnection)
{
  // A peer at omniORB's default limit of 2 MB cannot take a 1280x720 image.
  Server small("corba.args: -ORBgiopMaxMsgSize 2097152\n");
  ASSERT_FALSE(CORBA::is_nil(small.rtc())) << small.out();
  PortsTestComponent* local = qtest::createComponent();
  ASSERT_NE(nullptr, local);
  RTC::PortService_var remoteIn = small.port("imageIn");
  RTC::ConnectorProfile prof = qtest::dataConnector(local->imageOut.getPortRef(), remoteIn);
  ASSERT_EQ(RTC::RTC_OK, remoteIn->connect(prof));

  RTC::CameraImage image;
  qtest::fillImage(image, 320, 240);
  EXPECT_TRUE(local->imageOut.write(image));
  qtest::fillImage(image, 1280, 720);
  // A 320x240 image has 230400 bytes of pixels and passes, while 1280x720 has 2764800, above the
  // limit of 2097152. The failed write removes the connection on both sides, and the still running
  // server confirms its own.
  EXPECT_FALSE(local->imageOut.write(image));
  EXPECT_EQ(0u, qtest::connections(local->imageOut));
  RTC::ConnectorProfileList_var left = remoteIn->get_connector_profiles();
  EXPECT_EQ(0u, left->length());
  local->exit();
}

TEST_F(TwoProcess, DeadPeerIsDisconnectedOnTheNextWriteAndTheWriterKeepsWorking)
{
  PortsTestComponent* other = qtest::createComponent();
  ASSERT_NE(nullptr, other);
  RTC::PortService_var remoteIn = server->port("in");
  RTC::ConnectorProfile toRemote = qtest::dataConnector(local->out.getPortRef(), remoteIn);
  ASSERT_EQ(RTC::RTC_OK, remoteIn->connect(toRemote));
  RTC::ConnectorProfile toOther = qtest::dataConnector(local->out.getPortRef(), other->in.getPortRef());
  ASSERT_EQ(RTC::RTC_OK, local->out.getPortRef()->connect(toOther));
  RTC::TimedDoubleSeq sample = qtest::makeSample(0);
  EXPECT_TRUE(local->out.write(sample));
  EXPECT_EQ(2u, qtest::connections(local->out));

  server->kill();
  sample = qtest::makeSample(1);
  // The result is false because one of the two connections failed, yet the other one still gets
  // the sample: sample 1 appears in the list checked at the end.
  EXPECT_FALSE(local->out.write(sample));
  EXPECT_EQ(1u, qtest::connections(local->out));
  RTC::ConnectorProfileList_var left = local->out.getPortRef()->get_connector_profiles();
  ASSERT_EQ(1u, left->length());
  // connect() filled in the identifier, so it tells which of the two connections survived.
  EXPECT_EQ(std::string(toOther.connector_id), std::string(left[0].connector_id));

  sample = qtest::makeSample(2);
  EXPECT_TRUE(local->out.write(sample));
  std::vector<int> got;
  while (other->in.isNew()) {
    other->in.read();
    got.push_back(static_cast<int>(other->inValue.data[0]));
  }
  EXPECT_EQ((std::vector<int>{0, 1, 2}), got);
  other->exit();
}

TEST_F(TwoProcess, PublisherThreadLosingItsPeerDropsTheConnectionAtALaterWrite)
{
  RTC::PortService_var remoteIn = server->port("in");
  RTC::ConnectorProfile prof = qtest::dataConnector(local->out.getPortRef(), remoteIn, "new");
  ASSERT_EQ(RTC::RTC_OK, remoteIn->connect(prof));
  ASSERT_TRUE(qtest::activate(local->getObjRef()));
  server->kill();
  int i = 0;
  // The thread finds the peer gone on its push; the write after that
  // reports the loss and disconnects.
  EXPECT_TRUE(qtest::waitUntil([&] {
    RTC::TimedDoubleSeq sample = qtest::makeSample(i++);
    return !local->out.write(sample);
  }));
  EXPECT_EQ(0u, qtest::connections(local->out));
  RTC::ConnectorProfileList_var left = local->out.getPortRef()->get_connector_profiles();
  EXPECT_EQ(0u, left->length());
  ASSERT_TRUE(qtest::deactivate(local->getObjRef()));
}

TEST_F(TwoProcess, ProfileQueriesDropConnectionsToDeadPorts)
{
  RTC::PortService_var remoteOut = server->port("out");
  RTC::ConnectorProfile toLocal = qtest::dataConnector(remoteOut, local->in.getPortRef());
  ASSERT_EQ(RTC::RTC_OK, local->in.getPortRef()->connect(toLocal));
  RTC::ConnectorProfileList_var before = local->in.getPortRef()->get_connector_profiles();
  EXPECT_EQ(1u, before->length());

  server->kill();
  // No write or disconnect comes between the kill and this query, so the query itself has to
  // notice the dead port and drop the connection.
  RTC::PortProfile_var profile = local->in.getPortRef()->get_port_profile();
  EXPECT_EQ(0u, profile->connector_profiles.length());
  EXPECT_EQ(0u, qtest::connections(local->in));
}

TEST_F(TwoProcess, ServiceOfAnotherProcessAnswersOnlyOnceItsComponentIsActive)
{
  RTC::PortService_var service = server->port("service");
  ASSERT_FALSE(CORBA::is_nil(service));
  RTC::ConnectorProfile prof;
  prof.name = CORBA::string_dup("tool");
  prof.connector_id = CORBA::string_dup("");
  // A connection with the service port alone is enough to learn its provider's reference, which
  // connect() adds to the profile's properties.
  prof.ports.length(1);
  prof.ports[0] = RTC::PortService::_duplicate(service);
  ASSERT_EQ(RTC::RTC_OK, service->connect(prof));
  const std::string ior = qtest::findProperty(prof.properties, "port.Echo.echo0");
  ASSERT_EQ(0u, ior.find("IOR:"));
  EXPECT_EQ(RTC::RTC_OK, service->disconnect(prof.connector_id));

  CORBA::Object_var obj = RTC::Manager::instance().getORB()->string_to_object(ior.c_str());
  // A plain _narrow may ask the object for its type, which would already fail on one that is not
  // active. The unchecked form makes no call, so the exception comes from add() as intended.
  PortsTest::Echo_var echo = PortsTest::Echo::_unchecked_narrow(obj);
  EXPECT_THROW(echo->add(20, 22), CORBA::OBJECT_NOT_EXIST);

  // The reference fetched before the activation is used again below: it does not have to be
  // fetched anew once the component is active.
  ASSERT_TRUE(qtest::activate(server->rtc()));
  EXPECT_EQ(42, echo->add(20, 22));
  CORBA::String_var text = echo->say("far");
  EXPECT_EQ("echo:far", std::string(text.in()));
}

}  // namespace
